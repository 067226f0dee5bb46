// The installer on random and adversarial keyboard streams: every run ends
// (an exit code, or the end of the keys), and it changes nothing outside the
// installation directory and drive A (the handle probe's temporary files in
// the current drive's root are removed within the run), as the simulated
// PC's write log shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "tests/install/scenario.h"

namespace install_test {
namespace {

// Random streams in a run (VELMORA_HOSTILE_STREAMS, default 150).
int stream_count()
{
    // Unset, zero, negative or non-numeric text gives 150, since atoi returns 0 for text that
    // starts with no number; "20" gives 20.
    const char* v = std::getenv("VELMORA_HOSTILE_STREAMS");
    return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 150;
}

// Joins up to 59 pieces picked evenly from the table, repeats allowed. CR stands there three
// times, so 3 picks in 26 end an answer and more streams get past the first prompt.
std::string random_stream(std::mt19937& rng)
{
    static const std::string pieces[] = {"\r",
                                         "\r",
                                         "\r",
                                         "\x1b",
                                         " ",
                                         "\b",
                                         "f",
                                         "F",
                                         "a",
                                         "c",
                                         "z",
                                         ":",
                                         "\\",
                                         ".",
                                         "*",
                                         "?",
                                         "abc",
                                         "ZEM",
                                         "y",
                                         "n",
                                         "0",
                                         "9",
                                         std::string(1, '\0'),
                                         "\xe0",
                                         "\xff",
                                         std::string(200, 'x')};
    std::string s;
    // 0 to 59 pieces; 0 gives an empty stream.
    int n = static_cast<int>(rng() % 60);
    for (int i = 0; i < n; i++)
        s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    return s;
}

const std::vector<std::string>& adversarial_streams()
{
    // Built once and handed out by reference. The entry with an explicit length of 6 needs it:
    // without it the string would end at the first NUL and lose the last CR.
    static const std::vector<std::string> streams = {
        "",
        std::string(300, '\r'),
        std::string(300, '\x1b'),
        std::string(2000, 'f') + "\r",
        "f\r" + std::string(2000, 'a') + "\r",
        "f\r\r\r\r\r\r",
        "f\rab\rabcdefg\r\x1b",
        "f\r\b\b\b\b\b\babc\r",
        "a\rb\rc\rd\re\rg\rz\r@\r[\r`\r{\r",
        "f\rabc\r" + std::string(500, ' '),
        "f\ra*c\r??\r..\r\\\\\r",
        std::string("f\r\0\0\0\r", 6),
        "\xe0H\xe0P\r\x1b",
    };
    return streams;
}

// The changes of the log outside \ZEM and drive A, less the temporary
// files created and deleted in the current drive's root.
std::vector<std::string> stray_changes(const fs::path& log)
{
    std::ifstream in(log);
    std::vector<std::string> stray;
    // Root files created and not yet deleted; what is still here after the last line was left
    // behind.
    std::set<std::string> temporary;
    char install_drive = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string op, path, second;
        // An operation with one path leaves second empty.
        words >> op >> path >> second;
        // Drive A, and \ZEM of the drive the answers chose (one in a run).
        auto inside = [&](const std::string& p) {
            if (p.rfind("A:\\", 0) == 0)
                return true;
            // The size test comes first because compare throws when its start lies past the end.
            // "F:\ZEM" and "F:\ZEM\X" pass, "F:\ZEMX" does not.
            if (p.size() < 6 || p.compare(1, 5, ":\\ZEM") != 0 || (p.size() > 6 && p[6] != '\\'))
                return false;
            // The first \ZEM path met fixes the drive for the rest of the log, so a later \ZEM on
            // another drive is stray.
            if (install_drive == 0)
                install_drive = p[0];
            return p[0] == install_drive;
        };
        // A rename's target is judged apart from its source, which the next test takes; with both
        // outside, the line is listed twice.
        if (op == "rename" && !inside(second))
            stray.push_back(line);
        if (inside(path))
            continue;
        // The search starts behind "C:\": "C:\AB" has no further backslash and is in the root,
        // "C:\DOS\AB" has one.
        bool in_root = path.find('\\', 3) == std::string::npos;
        if (in_root && op == "create")
            temporary.insert(path);
        else if (in_root && op == "delete" && temporary.erase(path))
            continue;
        else
            stray.push_back(line);
    }
    // A create with no later delete is a change too, though its own line was not reported above.
    for (const std::string& p : temporary)
        stray.push_back("left behind: " + p);
    return stray;
}

void run_stream(const std::string& keys, char current_drive, int* ended_by_keys)
{
    scenario s;
    s.desc.drive = current_drive;
    s.lay_distribution(s.drive_dir('A'));
    fs::create_directories(s.drive_dir('F') / "DATA");
    fs::create_directories(s.drive_dir('C') / "DOS");
    fs::path log = s.root / "writes.log";
    s.desc.write_log = log.string();
    sim::run_result r = s.run("install", {{keys}});
    std::string shown;
    for (char c : keys) {
        // The cast keeps a byte such as E0h at two digits; a signed char would widen to ffffffe0
        // and overrun the four characters meant.
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<uint8_t>(c));
        shown += c >= 0x20 && c < 0x7F ? std::string(1, c) : std::string(hex);
    }
    // A failure here leaves only this function, before the log is read; the caller goes on until
    // it asks HasFailure.
    ASSERT_TRUE(r.end == sim::run_end::exited || r.end == sim::run_end::no_input) << shown;
    *ended_by_keys += r.end == sim::run_end::no_input;
    for (const std::string& change : stray_changes(log))
        ADD_FAILURE() << "keys " << shown << " from drive " << current_drive << ": " << change;
}

TEST(install_on_hostile_keys, every_run_ends_and_changes_nothing_outside_its_directory_and_drive_a)
{
    // The fixed seed repeats the same streams in each run. Both drives draw from one generator, so
    // the streams for C follow those for A and change with the stream count.
    std::mt19937 rng(1995);
    int runs = 0, ended_by_keys = 0;
    for (char drive : {'A', 'C'}) {
        for (const std::string& keys : adversarial_streams()) {
            run_stream(keys, drive, &ended_by_keys);
            runs++;
        }
        for (int i = 0; i < stream_count(); i++) {
            run_stream(random_stream(rng), drive, &ended_by_keys);
            runs++;
            // Asked only in the random part: the fixed streams all run even after a failure, which
            // then ends the test after the next random one.
            if (HasFailure())
                return;
        }
    }
    std::printf("%d keyboard streams; %d ended with the keys, the rest with an exit code\n", runs, ended_by_keys);
}

} // namespace
} // namespace install_test
