// The monitor's transient run: the command line, the three machine states,
// the locator vector, the catalog search and the failed installations.
#include <random>

#include "tests/watch/watch_fixture.h"

namespace {

using watchtest::watch_fixture;

const std::string banner = "\r\nVelmora Daemon - Version 1.6\r\n";
std::string line(const std::string& text) { return "\r\n" + text + "\r\n"; }

struct step {
    const char* args;
    const char* message; // after the banner; "" = none
    sim::run_end end;
    int code;
};

// One machine walked through its states: not installed, enabled, disabled.
TEST_F(watch_fixture, command_lines_through_the_three_machine_states)
{
    write_catalog();
    const std::string usage = "Usage: zemwatch [/on] [/off]";
    const step steps[] = {
        {"", "Usage: zemwatch [/on] [/off]", sim::run_end::exited, 0},
        {"/on /off /on", "Usage: zemwatch [/on] [/off]", sim::run_end::exited, 0},
        {"/onx", "ZEMWATCH: Illegal command line option", sim::run_end::exited, 1},
        {"/off /on", "ZEMWATCH: Conflicting on/off requests", sim::run_end::exited, 1},
        {"/off", "ZEMWATCH: ZEMWATCH is not installed", sim::run_end::exited, 1},
        {"/d", "ZEMWATCH: ZEMWATCH is not installed", sim::run_end::exited, 1},
        {"/u /on", "ZEMWATCH: ZEMWATCH is not installed", sim::run_end::exited, 1},
        {"/on /on", "ZEMWATCH: Installation complete", sim::run_end::resident, 0},
        {"/on", "ZEMWATCH: ZEMWATCH is already installed", sim::run_end::exited, 1},
        {"/debug", "", sim::run_end::exited, 0},
        {"off", "ZEMWATCH: ZEMWATCH disabled", sim::run_end::exited, 0},
        {"OFF", "ZEMWATCH: ZEMWATCH is already disabled", sim::run_end::exited, 1},
        {"/Up", "", sim::run_end::exited, 0},
        {"on", "ZEMWATCH: Installation complete", sim::run_end::exited, 0},
        {"/off /of", "ZEMWATCH: Illegal command line option", sim::run_end::exited, 1},
    };
    for (const step& s : steps) {
        std::string out;
        sim::run_result r = run(s.args, &out);
        std::string want = banner + (*s.message ? line(s.message) : "");
        if (std::string(s.message) == "ZEMWATCH: Illegal command line option")
            want += line(usage);
        EXPECT_EQ(out, want) << s.args;
        EXPECT_EQ(r.end, s.end) << s.args;
        EXPECT_EQ(r.code, s.code) << s.args;
        if (std::string(s.args) == "/debug") {
            EXPECT_EQ(ctl_word(offsetof(ctl_block, debug_flag)), 1);
        }
        if (std::string(s.args) == "off") {
            EXPECT_EQ(ctl_word(offsetof(ctl_block, int21_busy)) + ctl_word(offsetof(ctl_block, int08_busy)), 2);
        }
        if (std::string(s.args) == "/Up") {
            EXPECT_EQ(ctl_word(offsetof(ctl_block, debug_flag)), 0);
        }
    }
    EXPECT_EQ(ctl_word(offsetof(ctl_block, int21_busy)), 0);
    EXPECT_EQ(ctl_word(offsetof(ctl_block, int08_busy)), 0);
    EXPECT_EQ(f.pc().residents.size(), 1u); // /on after /off re-enabled the same copy
}

TEST_F(watch_fixture, the_resident_block_points_at_its_data)
{
    write_catalog();
    ASSERT_EQ(run("/d /on").end, sim::run_end::resident);
    far_ptr c = ctl();
    ASSERT_FALSE(far_is_null(c));
    EXPECT_EQ(c.seg, f.pc().vector(0x80).seg) << "the first free vector";
    EXPECT_EQ(ctl_word(offsetof(ctl_block, vector_no)), 0x80);
    EXPECT_EQ(ctl_word(offsetof(ctl_block, debug_flag)), 1);
    EXPECT_EQ(f.pc().peek_text(ctl_far(offsetof(ctl_block, fpath_touch)), 130), "C:\\ZEM\\ASFT.PAC");
    far_ptr cfg = ctl_far(offsetof(ctl_block, asdb_record));
    EXPECT_EQ(f.pc().peek_text(far_add(cfg, 27), 40), "zem2tape /a /q\r");
    EXPECT_EQ(sched_word(offsetof(schedule_block, window_start)), 1080);
    EXPECT_EQ(sched_word(offsetof(schedule_block, minute_of_day)), 18 * 60 + 5);
    EXPECT_EQ(f.pc().peek8(far_add(ctl_far(offsetof(ctl_block, schedule)), 14)), 3) << "1995-06-14 is a Wednesday";
    // The whole block of 600h paragraphs stays.
    EXPECT_EQ(f.pc().memory_blocks[f.pc().residents[0]->psp], 0x600);
}

TEST_F(watch_fixture, no_free_vector_and_vectors_with_segment_zero)
{
    write_catalog();
    for (int v = 0x80; v <= 0xFF; v++)
        f.pc().set_vector(static_cast<uint8_t>(v), far_ptr{1, static_cast<uint16_t>(v == 0xC0 ? 0 : 0x1234)});
    std::string out;
    sim::run_result r = run("/on", &out);
    EXPECT_EQ(out, banner + line("ZEMWATCH: Cannot install ZEMWATCH - No interrupt vector available"));
    EXPECT_EQ(r.code, 1);
    f.pc().set_vector(0xC0, far_ptr{0, 0}); // free now
    EXPECT_EQ(run("/on").end, sim::run_end::resident);
    EXPECT_EQ(ctl_word(offsetof(ctl_block, vector_no)), 0xC0);
}

TEST_F(watch_fixture, a_short_catalog_fails_and_releases_the_vector)
{
    watchtest::write_file(f.root() / "ZEM" / "ASDB.PAC", std::string(518 + 271, '\0'));
    std::string out;
    sim::run_result r = run("/on", &out);
    EXPECT_EQ(out, banner + "\r\nCannot read asdb data from file C:\\ZEM\\ASDB.PAC\r\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(far_is_null(ctl()));
    EXPECT_TRUE(far_is_null(f.pc().vector(0x80)));
}

// A damaged or foreign ASDB.PAC is refused as one that cannot be read: no
// engine header, or a schedule no catalog holds (the timer hook would type
// its bytes at the prompt); every record a catalog can hold installs.
struct config_case {
    const char* name;
    std::string bytes; // ASDB.PAC
    bool installs;
};

std::string random_bytes(size_t n)
{
    std::mt19937 rng(874);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

std::string with_word(std::string db, size_t record_offset, int16_t v)
{
    db[518 + record_offset] = static_cast<char>(v & 0xFF);
    db[518 + record_offset + 1] = static_cast<char>((v >> 8) & 0xFF);
    return db;
}

std::string with_byte(std::string db, size_t offset, char v)
{
    db[offset] = v;
    return db;
}

std::vector<config_case> config_cases()
{
    using watchtest::catalog_bytes;
    using watchtest::schedule_config;
    const std::string good = catalog_bytes({});
    auto command = [](const std::string& c) {
        schedule_config s;
        s.command = c;
        return catalog_bytes(s);
    };
    std::string no_nul = command(std::string(40, 'x'));
    std::string last_nul = command(std::string(39, 'x'));
    return {
        {"the fixture", good, true},
        {"874 random bytes", random_bytes(874), false},
        {"the record of random bytes behind a sound header", good.substr(0, 518) + random_bytes(272), false},
        {"no format id", with_byte(good, 0, 0), false},
        {"another node size", with_byte(good, 3, 4), false},
        {"a fixed-length file", with_byte(good, 10, 0), false},
        {"window start -14711", with_word(good, 16, -14711), false},
        {"window start 1440", with_word(good, 16, 1440), false},
        {"window end -1", with_word(good, 18, -1), false},
        {"window end 1440", with_word(good, 18, 1440), false},
        {"interval -1", with_word(good, 20, -1), false},
        {"idle threshold -31160", with_word(good, 22, -31160), false},
        {"touch rate -1", with_word(good, 24, -1), false},
        {"a control character in the command", command("zem2tape\x1b/a"), false},
        {"a character above 7Eh in the command", command("zem\xb0"), false},
        {"no NUL in the command's field", no_nul, false},
        {"window 0 to 1439, interval 32767, idle and touch rate 0",
         with_word(with_word(with_word(with_word(with_word(good, 16, 0), 18, 1439), 20, 32767), 22, 0), 24, 0), true},
        {"window end before its start", with_word(with_word(good, 16, 1439), 18, 0), true},
        {"any day byte", with_byte(good, 518 + 26, '\x7f'), true},
        {"an empty command", command(""), true},
        {"39 characters and the NUL in the field's last byte", last_nul, true},
        {"bytes after the command's NUL", with_byte(good, 518 + 27 + 20, '\x01'), true},
    };
}

TEST(watch_catalog_check, a_damaged_catalog_is_refused_and_a_sound_one_installs)
{
    for (const config_case& c : config_cases()) {
        test::sim_fixture fresh; // a machine of its own for each catalog
        watchtest::write_file(fresh.root() / "ZEM" / "ASDB.PAC", c.bytes);
        fresh.output.clear();
        sim::run_result r = sim::run_program(fresh.pc(), "zemwatch", " /on");
        if (c.installs) {
            EXPECT_EQ(r.end, sim::run_end::resident) << c.name << "\n" << fresh.output;
            continue;
        }
        EXPECT_EQ(fresh.output, banner + "\r\nCannot read asdb data from file C:\\ZEM\\ASDB.PAC\r\n") << c.name;
        EXPECT_EQ(r.end, sim::run_end::exited) << c.name;
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_TRUE(far_is_null(fresh.pc().vector(0x80))) << c.name;
        EXPECT_TRUE(fresh.pc().residents.empty()) << c.name;
    }
}

TEST_F(watch_fixture, a_short_touch_file_fails_and_releases_the_vector)
{
    write_catalog();
    watchtest::write_file(f.root() / "ZEM" / "ASFT.PAC", std::string(4095, '\0'));
    std::string out;
    EXPECT_EQ(run("/on", &out).code, 1);
    EXPECT_EQ(out, banner + "\r\nCannot read from file C:\\ZEM\\ASFT.PAC\r\n");
    EXPECT_TRUE(far_is_null(ctl()));
}

// The PATH search: a drive alone gets "ASDB.PAC", a directory "\ASDB.PAC".
struct catalog_search : ::testing::Test {};

TEST_F(catalog_search, along_the_path_when_the_current_drive_has_no_catalog)
{
    std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("velmora-watch-path-" + std::to_string(getpid()));
    std::filesystem::create_directories(base / "c" / "DOS");
    std::filesystem::create_directories(base / "f");
    sim::machine_desc m;
    for (char d : {'C', 'F'}) {
        sim::drive_desc dd;
        dd.letter = d;
        dd.dir = (base / (d == 'C' ? "c" : "f")).string();
        dd.kind = d == 'C' ? sim::drive_kind::fixed : sim::drive_kind::network;
        m.drives[d] = dd;
    }
    m.drive = 'C';
    m.clock = "1995-06-14 18:05:00";
    m.environment = {{"PATH", "C:\\DOS;F:"}};
    {
        test::sim_fixture f(m);
        watchtest::write_file(base / "f" / "ASDB.PAC", watchtest::catalog_bytes({}));
        ASSERT_EQ(sim::run_program(f.pc(), "zemwatch", " /on").end, sim::run_end::resident) << f.output;
        far_ptr c = f.pc().vector(0x80);
        EXPECT_EQ(f.pc().peek_text(far_ptr{f.pc().peek16(far_add(c, 14)), f.pc().peek16(far_add(c, 16))}, 130),
                  "F:ASFT.PAC");
    }
    {
        m.environment = {{"PATH", std::string(140, 'X')}}; // too long for the work buffer: not searched
        test::sim_fixture f(m);
        f.output.clear();
        EXPECT_EQ(sim::run_program(f.pc(), "zemwatch", " /on").code, 1);
        EXPECT_NE(f.output.find("Cannot read asdb data from file C:\\ZEM\\ASDB.PAC"), std::string::npos) << f.output;
    }
    std::filesystem::remove_all(base);
}

} // namespace
