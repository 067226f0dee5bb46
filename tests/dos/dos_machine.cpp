// The DOSBox machine of the end-to-end tests.
#include "tests/dos/dos_machine.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/sim_fixture.h"

namespace dos_test {

fs::path build_dir() { return VELMORA_BUILD_DIR; }
fs::path dosrun_path() { return build_dir() / "bin" / "dosrun"; }
fs::path dos_program(const std::string& name) { return build_dir() / "dos" / name; }
fs::path test_program(const std::string& name) { return build_dir() / "dos" / "tests" / name; }

const char* dos_option(dos_kind dos) { return dos == dos_kind::dosbox ? "dosbox" : "dosbox-x"; }
const char* dos_name(dos_kind dos) { return dos == dos_kind::dosbox ? "dosbox" : "dosbox_x"; }

std::vector<fs::path> dos_engine(dos_kind dos)
{
    if (dos == dos_kind::dosbox)
        return {};
    return {build_dir() / "node" / "dosbox-x" / "node_modules" / "emulators" / "dist" / "wdosbox-x.wasm"};
}

std::string missing(const std::vector<fs::path>& files)
{
    std::string why;
    for (const fs::path& f : files)
        if (!fs::exists(f))
            why += (why.empty() ? "not built: " : ", ") + f.string();
    return why;
}

dos_machine::dos_machine(const std::string& name, dos_kind dos)
    : root(test::make_temp_dir(std::string("velmora-") + dos_name(dos) + "-" + name)), dos(dos)
{
}

dos_machine::~dos_machine()
{
    if (std::getenv("VELMORA_KEEP_DOS_RUNS"))
        return;
    std::error_code ec;
    fs::remove_all(root, ec);
}

void dos_machine::add_drive(char letter, const drive_spec& d)
{
    drives[letter] = d;
    fs::create_directories(dir(letter));
}

void dos_machine::write_description() const
{
    std::ofstream ini(root / "machine.ini");
    ini << "[machine]\ndrive = " << current_drive << "\n";
    if (!clock.empty())
        ini << "clock = " << clock << "\n";
    if (!cpu.empty())
        ini << "cpu = " << cpu << "\n";
    if (!environment.empty()) {
        ini << "[environment]\n";
        for (const auto& [k, v] : environment)
            ini << k << " = " << v << "\n";
    }
    for (const auto& [letter, d] : drives) {
        ini << "[drive " << letter << "]\ndir = " << dir(letter).filename().string() << "\nkind = " << d.kind << "\n";
        if (d.image)
            ini << "image = yes\n";
        if (!d.label.empty())
            ini << "label = " << d.label << "\n";
        if (!d.server.empty())
            ini << "server = " << d.server << "\n";
        if (!d.volume.empty())
            ini << "volume = " << d.volume << "\n";
        for (const auto& [k, v] : d.extra)
            ini << k << " = " << v << "\n";
    }
    if (!faults.empty()) {
        ini << "[faults]\n";
        for (const std::string& f : faults)
            ini << f << "\n";
    }
}

static std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

dos_result dos_machine::run(const std::string& command, const std::optional<std::string>& keys, bool screen,
                            int timeout_seconds)
{
    std::vector<std::string> args;
    std::istringstream words(command);
    for (std::string w; words >> w;)
        args.push_back(w);
    return run_args(args, keys, screen, timeout_seconds);
}

dos_result dos_machine::run_args(const std::vector<std::string>& args, const std::optional<std::string>& keys,
                                 bool screen, int timeout_seconds)
{
    write_description();
    fs::path run_dir = root / ("run" + std::to_string(++runs));
    fs::create_directories(run_dir);
    std::string cmd = "VELMORA_MACHINE=" + quoted((root / "machine.ini").string()) + " timeout -k 5 " +
                      std::to_string(timeout_seconds * 4 + 60) + " " + quoted(dosrun_path().string()) + " --dos " +
                      dos_option(dos) + " --timeout " + std::to_string(timeout_seconds);
    if (keys) {
        write_bytes(run_dir / "keys", *keys);
        cmd += " --keys " + quoted((run_dir / "keys").string());
    }
    if (screen)
        cmd += " --screen " + quoted((run_dir / "screen").string());
    cmd += " --";
    for (const std::string& a : args)
        cmd += " " + quoted(a);
    cmd += " < /dev/null > " + quoted((run_dir / "out").string()) + " 2> " + quoted((run_dir / "err").string());
    auto t0 = std::chrono::steady_clock::now();
    int status = std::system(cmd.c_str());
    dos_result r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_bytes(run_dir / "out");
    r.err = read_bytes(run_dir / "err");
    if (screen)
        r.screen = read_bytes(run_dir / "screen");
    return r;
}

std::string lf_lines(const std::string& dos_text)
{
    std::string out;
    for (size_t i = 0; i < dos_text.size(); i++) {
        if (dos_text[i] == '\r' && i + 1 < dos_text.size() && dos_text[i + 1] == '\n')
            continue;
        out.push_back(dos_text[i]);
    }
    return out;
}

std::string read_bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_bytes(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::vector<std::string> files_below(const fs::path& dir)
{
    std::vector<std::string> out;
    if (!fs::is_directory(dir))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out.push_back(fs::relative(e.path(), dir).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

bool unpack_image(const fs::path& image, const fs::path& dir, std::string* error)
{
    fs::create_directories(dir);
    std::string cmd =
        "MTOOLS_SKIP_CHECK=1 mcopy -s -m -n -i " + quoted(image.string()) + " '::*' " + quoted(dir.string()) + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int status = pclose(p);
    if (status != 0 && error)
        *error = out;
    return status == 0;
}

// How often dosrun said that DOSBox-X's engine died and it ran again.
static int reruns_of(const dos_result& r)
{
    int n = 0;
    for (size_t at = 0; (at = r.err.find("; running again (", at)) != std::string::npos; at++)
        n++;
    return n;
}

void note_time(const std::string& what, const dos_result& r)
{
    char line[160];
    std::snprintf(line, sizeof line, "%.2f", r.seconds);
    ::testing::Test::RecordProperty("dosbox_seconds_" + what, line);
    std::printf("[ dosbox   ] %s: %s s, exit %d, engine reruns %d\n", what.c_str(), line, r.code, reruns_of(r));
}

} // namespace dos_test
