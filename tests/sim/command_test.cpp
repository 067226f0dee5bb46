// The built-in command interpreter, the BIOS diskette services and the DOS
// clock of the simulated PC.
#include <gtest/gtest.h>

#include <functional>

#include "platform/bios.h"
#include "sim/machine/process.h"
#include "tests/sim/sim_test_util.h"
#include "tests/support/sim_fixture.h"

namespace {

using simtest::fs::path;

// C with \ZEM holding catalog files, \TOOLS on the PATH holding a stand-in
// program; A a diskette with a file on it.
class command_pc {
public:
    // Lays out the host files first and makes the PC last, from a description that is then
    // complete. The two flags give the refused diskettes: one that is write-protected and a drive
    // with none in it.
    explicit command_pc(bool floppy_protected = false, bool floppy_present = true)
    {
        path zem = dir.sub("c/ZEM");
        // The lower-case asnx.pac shows that *.pac matches without regard to case, KEEP.DAT that
        // other extensions survive. DEEP.PAC below shows that an erase does not go into
        // subdirectories.
        for (const char* n : {"ASDB.PAC", "asnx.pac", "KEEP.DAT"})
            simtest::write_host(zem / n, n);
        simtest::write_host(dir.sub("c/ZEM/SUB") / "DEEP.PAC", "deep");
        simtest::write_host(dir.sub("c/TOOLS") / "ZOZOZUVU.EXE", "VELMORA-STANDIN\r\n");
        simtest::write_host(dir.sub("a") / "OLD.TXT", "old");
        sim::drive_desc a = simtest::drive('A', dir.path() / "a", sim::drive_kind::floppy);
        a.write_protected = floppy_protected;
        a.present = floppy_present;
        a.label = "ZEMDIST";
        // The diskette has 2847 clusters of 512 bytes, 1457664 in all. OLD.TXT takes one of them,
        // which leaves 2846 free.
        a.free = 1457664 - 512;
        sim::machine_desc m = simtest::machine({simtest::drive('C', dir.path() / "c"), a});
        m.environment = {{"PATH", "C:\\DOS;C:\\TOOLS"}};
        pc.reset(new test::sim_fixture(m));
    }
    path c() const { return dir.path() / "c"; }
    path a() const { return dir.path() / "a"; }
    sim::pc& machine() { return pc->pc(); }

private:
    // Declared ahead of pc, so that it is destroyed after it and the directories outlive the PC
    // that uses them.
    simtest::temp_dir dir;
    std::unique_ptr<test::sim_fixture> pc;
};

// Gives the names as the host stores them, directories included. The sort is by character code, so
// upper case comes first: SUB stands before asnx.pac.
std::vector<std::string> host_names(const path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : simtest::fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using names = std::vector<std::string>;

// A null check means that the exit code and the silence on stdout are enough for that line.
struct line_case {
    const char* line;
    uint8_t code;
    std::function<void(command_pc&)> check;
};

// Built once and shared. The lambdas capture nothing and get the machine as an argument, so each
// line can be tried on a fresh one.
const std::vector<line_case>& line_cases()
{
    static const std::vector<line_case> cases = {
        {"erase C:\\ZEM\\*.pac >nul", 0,
         [](command_pc& m) {
             EXPECT_EQ((names{"KEEP.DAT", "SUB"}), host_names(m.c() / "ZEM"));
             EXPECT_EQ((names{"DEEP.PAC"}), host_names(m.c() / "ZEM" / "SUB"));
         }},
        {"verify on", 0, [](command_pc&) { EXPECT_TRUE(dos_get_verify()); }},
        {"format a: /s", 0,
         [](command_pc& m) {
             // Mask 0x17 takes in read-only, hidden, system and directory entries, so the two
             // system files show. With mask 0 just COMMAND.COM is found, and the volume search
             // shows that the label ZEMDIST is gone.
             EXPECT_EQ((names{"COMMAND.COM", "IO.SYS", "MSDOS.SYS"}), simtest::search_names("A:\\*.*", 0x17));
             EXPECT_EQ((names{"COMMAND.COM"}), simtest::search_names("A:\\*.*", 0));
             EXPECT_EQ((names{}), simtest::search_names("A:\\*.*", attr_volume));
             EXPECT_EQ("VELMORA-STANDIN", simtest::read_host(m.a() / "COMMAND.COM"));
             uint8_t attr = 0;
             EXPECT_EQ(0, dos_get_attributes("A:\\IO.SYS", &attr));
             EXPECT_EQ(attr_hidden | attr_system, attr & (attr_hidden | attr_system));
             uint16_t spc, avail, bps, total;
             // Drive numbers count from 1 for A here. The 2846 free clusters gain the one of
             // OLD.TXT and lose three to the new files, one each: 2844.
             ASSERT_TRUE(dos_disk_free(1, &spc, &avail, &bps, &total));
             EXPECT_EQ(2847u - 3, avail); // OLD.TXT's cluster back, less the three files
         }},
        {"format A:", 0,
         [](command_pc& m) {
             // Without /s nothing is put on the diskette. Mask 0x3F also asks for hidden, system,
             // label and directory entries, so no hidden leftover can escape the search.
             EXPECT_EQ((names{}), host_names(m.a()));
             EXPECT_EQ((names{}), simtest::search_names("A:\\*.*", 0x3F));
         }},
        {"ZOZOZUVU.EXE", 0, nullptr},
        {"zozozuvu", 0, nullptr},
        {"C:\\TOOLS\\ZOZOZUVU.EXE", 0, nullptr},
        {"NOSUCH.EXE", 1, nullptr},
        {"dir", 1, nullptr},
        {"copy C:\\ZEM\\KEEP.DAT A:\\", 1, [](command_pc& m) { EXPECT_EQ((names{"OLD.TXT"}), host_names(m.a())); }},
        {"erase C:\\ZEM\\*.pac | more", 1,
         [](command_pc& m) {
             // A pipe is refused as a whole line: the erase in front of it has not run either, and
             // both .pac files are still there.
             EXPECT_EQ((names{"ASDB.PAC", "KEEP.DAT", "SUB", "asnx.pac"}), host_names(m.c() / "ZEM"));
         }},
        {"format c:", 4,
         [](command_pc& m) {
             // The fixed disk is not formatted. The line ends with code 4, apart from the 1 of
             // lines the interpreter does not carry out, and both directories remain.
             EXPECT_EQ((names{"TOOLS", "ZEM"}), host_names(m.c()));
         }},
    };
    return cases;
}

TEST(command_interpreter, lines_and_what_they_do)
{
    for (const line_case& c : line_cases()) {
        // A fresh machine for each line, since an erase or a format would spoil the files that
        // later lines expect.
        command_pc m;
        // Capture starts once the machine is built, so just the command and its check are listened
        // to. An ASSERT that fails in a check leaves that lambda alone, so the capture is still
        // ended below.
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.code, sim::run_command_line(m.machine(), c.line)) << c.line;
        if (c.check)
            c.check(m);
        EXPECT_EQ("", testing::internal::GetCapturedStdout()) << c.line;
    }
}

// A format of a diskette that cannot be written fails and changes nothing.
TEST(command_interpreter, format_refused_diskettes)
{
    struct {
        bool write_protected, present;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        command_pc m(c.write_protected, c.present);
        // The snapshot is taken before both forms of the command, so a change made by either would
        // show. The exact code is left open; it just must not be 0.
        std::string before = simtest::host_snapshot(m.a());
        EXPECT_NE(0, sim::run_command_line(m.machine(), "format a: /s"));
        EXPECT_NE(0, sim::run_command_line(m.machine(), "format A:"));
        EXPECT_EQ(before, simtest::host_snapshot(m.a()));
    }
}

// A load and execute of COMMAND.COM with /C runs the line.
TEST(command_interpreter, through_load_and_execute)
{
    command_pc m;
    // Starts at a value that neither line returns, so a code that was never stored cannot pass for
    // a result.
    uint8_t code = 0xFF;
    ASSERT_EQ(0, dos_exec("C:\\COMMAND.COM", "/C verify on", &code));
    EXPECT_EQ(0, code);
    EXPECT_TRUE(dos_get_verify());
    // Two results are kept apart: dos_exec gives 0 because the interpreter was loaded and ran, and
    // the failure of the line itself arrives in code.
    ASSERT_EQ(0, dos_exec("C:\\COMMAND.COM", "/C no such command", &code));
    EXPECT_EQ(1, code);
}

// Any COMMAND.COM runs the interpreter; another program must exist.
TEST(command_interpreter, load_and_execute_of_missing_programs)
{
    // command_pc writes no COMMAND.COM on either drive, so the name alone is enough, but its
    // directory must exist: NODIR gives path not found. XCOMMAND.COM and MYCOMMAN.COM show that a
    // similar name does not count.
    struct {
        const char* program;
        int16_t result;
    } cases[] = {
        {"C:\\COMMAND.COM", 0},
        {"A:\\COMMAND.COM", 0},
        {"C:\\NOSUCH.EXE", dos_err_file_not_found},
        {"C:\\XCOMMAND.COM", dos_err_file_not_found},
        {"C:\\TOOLS\\MYCOMMAN.COM", dos_err_file_not_found},
        {"C:\\NODIR\\COMMAND.COM", dos_err_path_not_found},
    };
    for (const auto& c : cases) {
        command_pc m;
        uint8_t code = 0xFF;
        EXPECT_EQ(c.result, dos_exec(c.program, "/C verify on", &code)) << c.program;
    }
}

// ---- BIOS diskette services -------------------------------------------------------

TEST(diskette_bios, present_absent_undescribed)
{
    // BIOS drive numbers count from 0 for A. Status 0x80 is the BIOS's drive not ready; an empty A
    // and a B that was never described both answer with it.
    struct {
        bool present;
        uint8_t drive, status;
    } cases[] = {
        {true, 0, 0x00}, {false, 0, 0x80}, {true, 1, 0x80}, // B is not described
    };
    for (const auto& c : cases) {
        command_pc m(false, c.present);
        EXPECT_EQ(c.status, bios_disk_verify(c.drive, 0, 0, 1, 1)) << int(c.drive);
        EXPECT_EQ(c.status, bios_disk_reset(c.drive)) << int(c.drive);
        // Asked last, after the verify and the reset have each given the same status.
        EXPECT_EQ(c.status, bios_disk_status(c.drive)) << int(c.drive);
    }
}

// ---- the clock --------------------------------------------------------------------

// The DOS clock starts at the machine's clock and runs with the BIOS tick
// count: past midnight (a count over a day, or the midnight flag) the date
// moves on.
TEST(clock, runs_with_the_tick_count)
{
    simtest::temp_dir dir;
    sim::machine_desc m = simtest::machine({simtest::drive('C', dir.path())});
    m.clock = "1995-12-31 23:59:59";
    test::sim_fixture f(m);
    dos_date d;
    dos_time t;
    dos_get_time(&t);
    EXPECT_EQ(23, t.hour);
    EXPECT_EQ(59, t.minute);
    EXPECT_EQ(59, t.second);
    // Offset first, then segment: 0040:006C holds the BIOS tick count as 32 bits, low word first.
    far_ptr ticks{0x6C, 0x40};
    uint32_t now = far_peek16(ticks) | (static_cast<uint32_t>(far_peek16(far_add(ticks, 2))) << 16);
    // At about 18.2 ticks a second, 19 ticks from 23:59:59 reach the 1573040 of a full day. The
    // sum is made in 32 bits so that a carry gets into the high word.
    now += 19; // a little over a second
    far_poke16(ticks, static_cast<uint16_t>(now));
    far_poke16(far_add(ticks, 2), static_cast<uint16_t>(now >> 16));
    // The date is read before the time, so this call is the one that has to notice the day's end:
    // 31 December 1995 becomes 1 January 1996, year and month included.
    dos_get_date(&d);
    EXPECT_EQ(1996, d.year);
    EXPECT_EQ(1, d.month);
    EXPECT_EQ(1, d.day);
    EXPECT_EQ(1, d.weekday); // a Monday
    dos_get_time(&t);
    EXPECT_EQ(0, t.hour);
    EXPECT_EQ(0, t.minute);
    // The count is left alone this time; the flag at 0040:0070 by itself moves the date from the
    // 1st to the 2nd.
    far_poke8(far_ptr{0x70, 0x40}, 1); // the timer's midnight flag
    dos_get_date(&d);
    EXPECT_EQ(2, d.day);
}

TEST(clock, set_date_and_time)
{
    test::sim_fixture f;
    // 1996 is a leap year and 1995 is not, so 29 February passes just once. 31 December 1979 is
    // the day before DOS dates begin, 31 December 2099 is the last one taken, and month 13 does
    // not exist.
    struct {
        dos_date d;
        bool ok;
    } dates[] = {
        {{1996, 2, 29, 0}, true},  {{1995, 2, 29, 0}, false}, {{1979, 12, 31, 0}, false},
        {{2099, 12, 31, 0}, true}, {{2000, 13, 1, 0}, false},
    };
    for (const auto& c : dates) {
        EXPECT_EQ(c.ok, dos_set_date(&c.d)) << c.d.year << "-" << int(c.d.month) << "-" << int(c.d.day);
        dos_date now;
        dos_get_date(&now);
        if (c.ok) {
            EXPECT_EQ(c.d.day, now.day);
        }
    }
    dos_time set{7, 30, 15, 0}, got;
    ASSERT_TRUE(dos_set_time(&set));
    dos_get_time(&got);
    EXPECT_EQ(7, got.hour);
    EXPECT_EQ(30, got.minute);
    EXPECT_EQ(15, got.second);
    // Hour 24 is one past the end. The refusal must leave 7:30:15 in force, because the file time
    // below is taken from it.
    dos_time bad{24, 0, 0, 0};
    EXPECT_FALSE(dos_set_time(&bad));
    uint16_t h = 0, date = 0, time = 0;
    ASSERT_EQ(0, dos_create("NOW.DAT", 0, &h));
    dos_get_file_time(h, &date, &time);
    dos_close(h);
    // Hours sit from bit 11, minutes from bit 5, and seconds are counted in twos, so 15 seconds
    // become 7. The whole word is 14336 + 960 + 7 = 15303.
    EXPECT_EQ((7 << 11) | (30 << 5) | 7, time); // a new file takes the clock
}

} // namespace
