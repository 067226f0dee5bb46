// ZEMWATCH.EXE in DOSBox, resident on a drive whose catalog INSTALL.EXE
// wrote: its messages and exit codes as the host build's, found again,
// switched off and on, a short or damaged catalog refused, the catalog found along
// PATH on the NetWare drive; real programs' opens, runs and file control
// block opens of phantoms refused after the alert (its box checked on the
// screen); a program started through the hook that starts others; timer
// ticks while the hook works; the tune in a graphics mode; the monitor's
// clock after a change of the DOS time and date; touches written to
// ASFT.PAC at the touch rate; the scheduler typing at the DOS prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "sim/bios/cp437.h"
#include "sim/machine/process.h"
#include "tests/dos/monitor_machine.h"
#include "tests/support/sim_fixture.h"
#include "watch/monitor.h"

namespace dos_test {
namespace {

const std::string zemwatch = "C:\\ZEM\\ZEMWATCH";
const std::string banner = "Velmora Daemon - Version 1.6";

struct monitor_in_dosbox : ::testing::TestWithParam<dos_kind> {
    fs::path catalog;
    void SetUp() override
    {
        DOS_TEST_REQUIRE(GetParam(), dosrun_path(), dos_program("ZEMWATCH.EXE"), test_program("PROBE.COM"));
        std::string why;
        catalog = installed_catalog(GetParam(), &why);
        if (catalog.empty())
            GTEST_SKIP() << why;
    }
};

// The alert box as the monitor draws it for a path of fewer
// than 38 characters: 11 rows of 52 characters.
std::vector<std::string> alert_box(const std::string& p)
{
    std::vector<std::string> rows(11, std::string(52, ' '));
    rows[0] = "\xC9" + std::string(50, '\xCD') + "\xBB";
    rows[10] = "\xC8" + std::string(50, '\xCD') + "\xBC";
    for (int r = 1; r <= 9; r++)
        rows[r][0] = rows[r][51] = '\xBA';
    auto put = [&rows](int r, size_t col, const std::string& text) { rows[r].replace(col, text.size(), text); };
    put(1, 2, "Your program has opened a file which has");
    put(2, 2, "probably been migrated to tape:");
    put(3, (52 - p.size()) / 2, p);
    put(5, 2, "To RESTORE it - run:");
    put(6, (52 - (p.size() + 13)) / 2, std::string("ZEM2DISK /RO") + '\0' + p);
    put(8, 2, "Press any key to continue ");
    return rows;
}

// The box region (rows 10-20, columns 14-65) of a screen copy (80 x 25 cells),
// and whether every cell of it has the attribute.
std::vector<std::string> box_region(const std::string& screen, uint8_t attr, bool* all_attr)
{
    std::vector<std::string> rows;
    *all_attr = screen.size() >= 4000;
    for (int r = 10; r <= 20 && screen.size() >= 4000; r++) {
        std::string row;
        for (int c = 14; c <= 65; c++) {
            row.push_back(screen[(r * 80 + c) * 2]);
            if (static_cast<uint8_t>(screen[(r * 80 + c) * 2 + 1]) != attr)
                *all_attr = false;
        }
        rows.push_back(row);
    }
    return rows;
}

void expect_alert(const monitor_machine& m, const std::string& file, const std::string& path)
{
    bool attr_ok = false;
    std::vector<std::string> seen = box_region(read_bytes(m.c() / file), 0x70, &attr_ok);
    EXPECT_EQ(seen, alert_box(path)) << file;
    EXPECT_TRUE(attr_ok) << file << ": the box is black on light grey over light grey on black";
}

TEST_P(monitor_in_dosbox, is_found_again_and_switched_off_and_on)
{
    monitor_machine m("monitor-control", GetParam());
    m.put_catalog(catalog);
    m.put_phantom("\\DATA\\GHOST.DAT");
    m.put_phantom("\\DATA\\GHOST2.DAT");
    std::vector<std::string> lines;
    for (const char* step : {"/on", "/on", "/off", "/off"}) {
        std::vector<std::string> l = with_exit_code(zemwatch + " " + step);
        lines.insert(lines.end(), l.begin(), l.end());
        if (std::string(step) == "/on")
            lines.push_back("PROBE C -");
    }
    // Disabled: the phantom opens, no alert.
    lines.push_back("PROBE C - O DATA\\GHOST.DAT");
    std::vector<std::string> on = with_exit_code(zemwatch + " on");
    lines.insert(lines.end(), on.begin(), on.end());
    lines.push_back("PROBE C - A - O DATA\\GHOST2.DAT S ALERT.SCR");
    dos_result r = m.run_batch(lines);
    note_time("monitor_on_off", r);
    std::vector<std::string> out = text_lines(r.out);
    expect_in_order(out,
                    {banner,
                     "ZEMWATCH: Installation complete",
                     "exit 0",
                     "C 0000 0000 0000 0000 0080 0000 0001 0001",
                     banner,
                     "ZEMWATCH: ZEMWATCH is already installed",
                     "exit 1",
                     banner,
                     "ZEMWATCH: ZEMWATCH disabled",
                     "exit 0",
                     banner,
                     "ZEMWATCH: ZEMWATCH is already disabled",
                     "exit 1",
                     "C 0001 0001 0000 0000 0080 0000 0001 0001",
                     "O DATA\\GHOST.DAT CF=0",
                     banner,
                     "ZEMWATCH: Installation complete",
                     "exit 0",
                     "C 0000 0000 0000 0000 0080 0000 0001 0001",
                     "O DATA\\GHOST2.DAT CF=1 AX=0002"},
                    r.out);
    expect_alert(m, "ALERT.SCR", "\\DATA\\GHOST2.DAT");
}

// Every message and exit code of a run of runs, from installation to a
// conflicting request, as the host build's on the simulated PC.
TEST_P(monitor_in_dosbox, its_messages_and_exit_codes_are_the_host_builds)
{
    monitor_machine m("monitor-messages", GetParam());
    m.put_catalog(catalog);
    const std::vector<std::string> runs = {"",   "/on", "/on",  "/off",     "/off",    "on",   "/d",
                                           "/u", "/x",  "/ONX", "/off /on", "/u /off", "a b c"};
    std::vector<std::string> lines;
    for (const std::string& a : runs) {
        std::vector<std::string> l = with_exit_code(zemwatch + (a.empty() ? "" : " " + a));
        lines.insert(lines.end(), l.begin(), l.end());
    }
    dos_result r = m.run_batch(lines);
    note_time("monitor_messages", r);

    sim::machine_desc desc;
    sim::drive_desc c;
    c.letter = 'C';
    c.dir = (m.dos.root / "sim").string();
    desc.drives['C'] = c;
    desc.drive = 'C';
    fs::create_directories(m.dos.root / "sim" / "ZEM");
    fs::copy_file(m.c() / "ZEM" / "ASDB.PAC", m.dos.root / "sim" / "ZEM" / "ASDB.PAC");
    test::sim_fixture f(desc);
    std::string expected;
    for (const std::string& a : runs) {
        f.output.clear();
        sim::run_result h = sim::run_program(f.pc(), "zemwatch", a.empty() ? "" : " " + a);
        expected += f.output + "exit " + (h.code >= 1 ? "1" : "0") + "\n";
    }
    EXPECT_EQ(lf_lines(r.out), lf_lines(expected));
}

// A catalog too short for the configuration record, 874 random bytes, and
// the installer's catalog with a schedule no catalog holds: each stops the
// installation, its vector is released, and nothing stays resident.
TEST_P(monitor_in_dosbox, a_short_or_damaged_catalog_stops_the_installation)
{
    monitor_machine m("monitor-short", GetParam());
    const std::string db = read_bytes(catalog / "ASDB.PAC");
    std::string random(874, '\0');
    uint32_t seed = 874;
    for (char& c : random) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    std::string bad_window = db;
    bad_window[518 + 16] = static_cast<char>(0x89); // -14711
    bad_window[518 + 17] = static_cast<char>(0xC6);
    std::string control_in_command = db;
    control_in_command[518 + 27 + 3] = '\x1b';
    const std::string bad[] = {db.substr(0, 518 + 271), random, bad_window, control_in_command};
    std::vector<std::string> lines;
    std::vector<std::string> expected;
    fs::create_directories(m.c() / "ZEM");
    fs::copy_file(catalog / "ZEMWATCH.EXE", m.c() / "ZEM" / "ZEMWATCH.EXE");
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; i++) {
        std::string name = "BAD" + std::to_string(i) + ".PAC";
        m.put_file("\\" + name, bad[i]);
        lines.push_back("copy C:\\" + name + " C:\\ZEM\\ASDB.PAC");
        std::vector<std::string> l = with_exit_code(zemwatch + " /on");
        lines.insert(lines.end(), l.begin(), l.end());
        lines.push_back("PROBE C -");
        for (const char* e : {banner.c_str(), "Cannot read asdb data from file C:\\ZEM\\ASDB.PAC", "exit 1", "C none"})
            expected.push_back(e);
    }
    std::vector<std::string> l = with_exit_code(zemwatch + " /off");
    lines.insert(lines.end(), l.begin(), l.end());
    lines.push_back("PROBE C -");
    for (const char* e : {banner.c_str(), "ZEMWATCH: ZEMWATCH is not installed", "exit 1", "C none"})
        expected.push_back(e);
    dos_result r = m.run_batch(lines);
    note_time("monitor_short_catalog", r);
    expect_in_order(text_lines(r.out), expected, r.out);
}

// A change of the DOS time (2Dh) or date (2Bh) goes through the hook to DOS
// and back with DOS's result, and the monitor's clock follows DOS's. (DOSBox
// 0.74 answers 2Dh and keeps its time: the minute stays what DOS reports.
// DOSBox-X sets it, and reads it back a few hundredths of a second low:
// 20:30 reports 20:29 or 20:30.)
TEST_P(monitor_in_dosbox, its_clock_follows_a_change_of_the_dos_time_and_date)
{
    monitor_machine m("monitor-clock", GetParam());
    m.put_catalog(catalog);
    std::vector<std::string> lines = with_exit_code(zemwatch + " /on");
    lines.push_back("PROBE K - T 2030 K - D 17 K - T 2575");
    dos_result r = m.run_batch(lines);
    note_time("monitor_clock", r);
    std::vector<std::string> out = text_lines(r.out);
    std::string minute;
    for (const std::string& l : out)
        if (l.rfind("T 2030 AL=00 MIN=", 0) == 0)
            minute = l.substr(17);
    ASSERT_EQ(minute.size(), 4u) << r.out;
    if (GetParam() == dos_kind::dosbox_x) {
        EXPECT_TRUE(minute == "04CE" || minute == "04CD") << "the DOS time after 2Dh to 20:30: " << minute;
    }
    // Window 18:00-18:30, no interval (done for the day); 18:05 on a
    // Wednesday, then the 17th, a Saturday.
    expect_in_order(out,
                    {"ZEMWATCH: Installation complete", "K 0438 0456 0438 0438 0000 0001 043D 03", "T 2030 AL=00",
                     "K 0438 0456 0438 0438 0000 0001 " + minute + " 03", "D 17 AL=00",
                     "K 0438 0456 0438 0438 0000 0001 " + minute + " 06", "T 2575 AL=FF"},
                    r.out);
}

// On a workstation whose current drive has no catalog, the monitor takes it
// from the NetWare drive along PATH and watches beside NETSHELL's own hook.
// (The NetWare drive is a folder: DOSBox 0.74 mixes up the FATs of two
// hard-disk images in one session, so C is the only image here.)
TEST_P(monitor_in_dosbox, takes_the_catalog_along_the_path_from_the_netware_drive)
{
    monitor_machine m("monitor-netware", GetParam());
    drive_spec f;
    f.kind = "network";
    f.server = "ONE";
    f.volume = "SYS";
    m.dos.add_drive('F', f);
    m.dos.environment = {{"PATH", "Z:\\;C:\\DOS;F:\\ZEM"}};
    m.put_catalog(catalog, nullptr, 'F');
    m.put_phantom("\\DATA\\GHOST.DAT");
    m.put_file("F:\\DATA\\PLAIN.TXT", "data\r\n");
    std::vector<std::string> lines = with_exit_code("F:\\ZEM\\ZEMWATCH /on");
    lines.push_back("PROBE A - O DATA\\GHOST.DAT S NET.SCR O F:\\DATA\\PLAIN.TXT C -");
    dos_result r = m.run_batch(lines);
    note_time("monitor_netware_path", r);
    expect_in_order(text_lines(r.out),
                    {"ZEMWATCH: Installation complete", "exit 0", "O DATA\\GHOST.DAT CF=1 AX=0002",
                     "S NET.SCR ticks=", "O F:\\DATA\\PLAIN.TXT CF=0", "C 0000 0000 0000 0000"},
                    r.out);
    expect_alert(m, "NET.SCR", "\\DATA\\GHOST.DAT");
    EXPECT_FALSE(fs::exists(m.c() / "ZEM")) << "nothing of the catalog on C";
}

// Refused by handle (carry, AX = 2), by file control block (AL = FFh) and
// as a program to run (carry, AX = 2), each after the alert drawn and a key
// taken from the BIOS keyboard buffer; the last phantom reported opens.
TEST_P(monitor_in_dosbox, refuses_a_phantom_opened_run_or_opened_by_fcb)
{
    monitor_machine m("monitor-refuse", GetParam());
    m.put_catalog(catalog);
    m.put_phantom("\\DATA\\GHOST.DAT");
    m.put_phantom("\\FGHOST.DAT");
    m.put_phantom("\\DATA\\GHOST.EXE");
    m.put_file("\\DATA\\PLAIN.TXT", "data\r\n");
    // Not a phantom: zero length with an even time.
    m.put_file("\\DATA\\ZERO.DAT", "");
    std::vector<std::string> lines = with_exit_code(zemwatch + " /on");
    // A command tail holds at most 126 characters: one probe run per step.
    for (const char* step :
         {"A - O DATA\\GHOST.DAT S H.SCR", "A - F FGHOST.DAT S F.SCR", "A - X DATA\\GHOST.EXE ; S X.SCR",
          "O DATA\\GHOST.EXE O DATA\\PLAIN.TXT O DATA\\ZERO.DAT", "A - O DATA\\GHOST.DAT S H2.SCR P -"})
        lines.push_back(std::string("PROBE ") + step);
    dos_result r = m.run_batch(lines, true);
    note_time("monitor_refusals", r);
    std::vector<std::string> out = text_lines(r.out);
    expect_in_order(out,
                    {"ZEMWATCH: Installation complete", "exit 0", "O DATA\\GHOST.DAT CF=1 AX=0002",
                     "S H.SCR ticks=", "F FGHOST.DAT AL=FF", "X DATA\\GHOST.EXE CF=1 AX=0002", "O DATA\\GHOST.EXE CF=0",
                     "O DATA\\PLAIN.TXT CF=0", "O DATA\\ZERO.DAT CF=0", "O DATA\\GHOST.DAT CF=1 AX=0002"},
                    r.out);
    expect_alert(m, "H.SCR", "\\DATA\\GHOST.DAT");
    expect_alert(m, "F.SCR", "\\FGHOST.DAT");
    expect_alert(m, "X.SCR", "\\DATA\\GHOST.EXE");
    expect_alert(m, "H2.SCR", "\\DATA\\GHOST.DAT");
    // The last alert as the catcher saw it, put back on the screen: the
    // screen dump shows it in rows 10-20 from column 14.
    std::vector<std::string> rows;
    std::istringstream screen(r.screen);
    for (std::string line; std::getline(screen, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 25u) << r.screen;
    std::vector<std::string> box = alert_box("\\DATA\\GHOST.DAT");
    for (int i = 0; i < 11; i++) {
        std::string want(14, ' ');
        for (char ch : box[i])
            want += sim::cp437_utf8(static_cast<uint8_t>(ch));
        EXPECT_EQ(rows[10 + i], want) << "screen row " << 10 + i;
    }
}

// A program started through the hook (its 4Bh examined and passed on) runs
// a child that opens a phantom, then a second child: each start and each
// return passes the hook with no frame of it left under the child.
TEST_P(monitor_in_dosbox, a_program_started_through_the_hook_runs_two_more)
{
    monitor_machine m("monitor-children", GetParam());
    m.put_catalog(catalog);
    m.put_phantom("\\DATA\\GHOST.DAT");
    m.put_file("\\DATA\\PLAIN.TXT", "data\r\n");
    std::vector<std::string> lines = with_exit_code(zemwatch + " /on");
    lines.push_back("PROBE A - X PROBE.COM O DATA\\GHOST.DAT ; S CHILD.SCR X PROBE.COM O DATA\\PLAIN.TXT ; C -");
    std::vector<std::string> after = with_exit_code("PROBE O DATA\\PLAIN.TXT");
    lines.insert(lines.end(), after.begin(), after.end());
    dos_result r = m.run_batch(lines);
    note_time("monitor_children", r);
    expect_in_order(text_lines(r.out),
                    {"ZEMWATCH: Installation complete", "exit 0", "O DATA\\GHOST.DAT CF=1 AX=0002",
                     "X PROBE.COM CF=0 AX=", "S CHILD.SCR ticks=", "O DATA\\PLAIN.TXT CF=0",
                     "X PROBE.COM CF=0 AX=", "C 0000 0000 0000 0000", "O DATA\\PLAIN.TXT CF=0", "exit 0"},
                    r.out);
    for (const std::string& l : text_lines(r.out)) {
        if (l.compare(0, 2, "X ") == 0) {
            EXPECT_NE(l.find("RC=00"), std::string::npos) << l;
        }
    }
    expect_alert(m, "CHILD.SCR", "\\DATA\\GHOST.DAT");
}

// The numbers of an "S" line: ticks seen while armed, those while the DOS
// hook was busy, and whether a box was seen.
struct catcher_report {
    int ticks = -1, busy = -1, box = -1;
};
catcher_report catcher_of(const std::vector<std::string>& lines, const std::string& file)
{
    catcher_report c;
    for (const std::string& l : lines)
        if (l.compare(0, 3 + file.size(), "S " + file + " ") == 0)
            std::sscanf(l.c_str() + 3 + file.size(), "ticks=%d busy=%d box=%d", &c.ticks, &c.busy, &c.box);
    return c;
}

// Ticks arrive while the alert waits in the hook's own console calls: the
// timer hook only counts them; afterwards both hooks work on.
TEST_P(monitor_in_dosbox, timer_ticks_during_the_hooks_own_dos_calls)
{
    monitor_machine m("monitor-ticks", GetParam());
    m.put_catalog(catalog);
    m.put_phantom("\\DATA\\GHOST.DAT");
    m.put_phantom("\\DATA\\GHOST2.DAT");
    m.put_file("\\DATA\\PLAIN.TXT", "data\r\n");
    std::vector<std::string> lines = with_exit_code(zemwatch + " /on");
    lines.push_back("PROBE A 36 O DATA\\GHOST.DAT S T.SCR C - A - O DATA\\GHOST2.DAT S T2.SCR O DATA\\PLAIN.TXT C -");
    dos_result r = m.run_batch(lines);
    note_time("monitor_ticks", r);
    std::vector<std::string> out = text_lines(r.out);
    expect_in_order(out,
                    {"ZEMWATCH: Installation complete", "O DATA\\GHOST.DAT CF=1 AX=0002", "S T.SCR",
                     "C 0000 0000 0000 0000", "O DATA\\GHOST2.DAT CF=1 AX=0002", "S T2.SCR", "O DATA\\PLAIN.TXT CF=0",
                     "C 0000 0000 0000 0000"},
                    r.out);
    catcher_report c = catcher_of(out, "T.SCR");
    EXPECT_EQ(c.box, 1);
    EXPECT_GE(c.busy, 36) << "ticks while the DOS hook was at work";
    EXPECT_GE(c.ticks, c.busy);
    expect_alert(m, "T.SCR", "\\DATA\\GHOST.DAT");
    expect_alert(m, "T2.SCR", "\\DATA\\GHOST2.DAT");
}

// In a graphics mode no box is drawn: the tune plays inside the hook and the
// open is still refused. (dosrun's DOSBox runs at full speed: the tone
// calibration's 200 delay blocks take a tick or none, far too few to time
// them, so the tune lasts a few ticks instead of a second and a quarter.)
TEST_P(monitor_in_dosbox, in_a_graphics_mode_the_tune_plays_instead)
{
    monitor_machine m("monitor-tune", GetParam());
    m.put_catalog(catalog);
    m.put_phantom("\\DATA\\GHOST.DAT");
    std::vector<std::string> lines = with_exit_code(zemwatch + " /on");
    lines.push_back("PROBE M 19 A - O DATA\\GHOST.DAT S G.SCR M 3");
    dos_result r = m.run_batch(lines);
    note_time("monitor_tune", r);
    std::vector<std::string> out = text_lines(r.out);
    expect_in_order(out, {"ZEMWATCH: Installation complete", "O DATA\\GHOST.DAT CF=1 AX=0002", "S G.SCR"}, r.out);
    catcher_report c = catcher_of(out, "G.SCR");
    EXPECT_EQ(c.box, 0);
    std::printf("[ dosbox   ] the tune took %d ticks inside the hook\n", c.busy);
}

// The alert takes its key from redirected standard input when the program
// has one; the screen at the end is as it was before the box.
TEST_P(monitor_in_dosbox, the_alert_reads_its_key_from_redirected_input)
{
    monitor_machine m("monitor-keys", GetParam());
    m.put_catalog(catalog);
    m.put_phantom("\\DATA\\GHOST.DAT");
    m.put_file("\\DATA\\PLAIN.TXT", "data\r\n");
    std::vector<std::string> lines = with_exit_code(zemwatch + " /on");
    lines.push_back("PROBE O DATA\\GHOST.DAT O DATA\\PLAIN.TXT");
    dos_result r = m.run_batch(lines, true, 60, "\r");
    note_time("monitor_redirected_key", r);
    EXPECT_NE(r.code, 124) << "the alert waited for a key that had come";
    expect_in_order(text_lines(r.out),
                    {"ZEMWATCH: Installation complete", "O DATA\\GHOST.DAT CF=1 AX=0002", "O DATA\\PLAIN.TXT CF=0"},
                    r.out);
    EXPECT_EQ(std::count(r.screen.begin(), r.screen.end(), '\n'), 25) << r.screen;
    EXPECT_EQ(r.screen.find("migrated to tape"), std::string::npos) << r.screen;
}

// The bits touch_path sets for the paths.
std::string touch_bits(const std::vector<std::string>& paths)
{
    std::string map(4096, '\0');
    for (const std::string& p : paths)
        for (uint16_t m : {31963, 31973, 31981, 31991}) {
            uint16_t n = path_hash(p.c_str(), m);
            map[n >> 3] = static_cast<char>(map[n >> 3] | (1 << (n & 7)));
        }
    return map;
}

// With a touch rate of 10 seconds the opened files with data reach ASFT.PAC
// at the first open after two five-second steps, not after one.
TEST_P(monitor_in_dosbox, touched_files_reach_the_touch_file_at_the_touch_rate)
{
    monitor_machine m("monitor-touch", GetParam());
    config_patch patch;
    patch.touch_rate_sec = 10;
    m.put_catalog(catalog, &patch);
    for (const char* f : {"\\DATA\\PLAIN.TXT", "\\DATA\\OTHER.TXT", "\\DATA\\THIRD.TXT"})
        m.put_file(f, "data\r\n");
    m.put_file("\\DATA\\ZERO.DAT", "");
    std::vector<std::string> lines = with_exit_code(zemwatch + " /on");
    lines.push_back("PROBE O DATA\\PLAIN.TXT O DATA\\ZERO.DAT E ZEM\\ASFT.PAC W 110 O DATA\\OTHER.TXT E ZEM\\ASFT.PAC "
                    "W 100 O DATA\\THIRD.TXT E ZEM\\ASFT.PAC");
    dos_result r = m.run_batch(lines);
    note_time("monitor_touch_rate", r);
    expect_in_order(text_lines(r.out),
                    {"ZEMWATCH: Installation complete", "O DATA\\PLAIN.TXT CF=0", "O DATA\\ZERO.DAT CF=0",
                     "E ZEM\\ASFT.PAC CF=1 AX=0002", "O DATA\\OTHER.TXT CF=0", "E ZEM\\ASFT.PAC CF=1 AX=0002",
                     "O DATA\\THIRD.TXT CF=0", "E ZEM\\ASFT.PAC CF=0"},
                    r.out);
    std::string touched = read_bytes(m.c() / "ZEM" / "ASFT.PAC");
    ASSERT_EQ(touched.size(), 4096u);
    // The shell's start of PROBE.COM passes the hook as a load and execute.
    EXPECT_TRUE(touched == touch_bits({"\\PROBE.COM", "\\DATA\\PLAIN.TXT", "\\DATA\\OTHER.TXT", "\\DATA\\THIRD.TXT"}))
        << "the touch file holds other bits than those of the four files opened or run";
}

// Inside a window around the DOS clock with a small idle threshold, the
// scheduler types its command at the prompt of an interactive interpreter:
// here EXIT, which ends it and lets the batch file go on.
TEST_P(monitor_in_dosbox, the_scheduler_types_its_command_at_the_dos_prompt)
{
    monitor_machine m("monitor-schedule", GetParam());
    config_patch patch;
    patch.start_min = 18 * 60;
    patch.end_min = 18 * 60 + 30;
    patch.interval_min = 10;
    patch.idle_sec = 0;
    patch.command = "EXIT";
    m.put_catalog(catalog, &patch);
    std::vector<std::string> lines = with_exit_code(zemwatch + " /on");
    lines.push_back("COMMAND");
    lines.push_back("echo back from the prompt");
    dos_result r = m.run_batch(lines, true, 60);
    note_time("monitor_scheduler", r);
    ASSERT_NE(r.code, 124) << "nothing typed at the prompt\n" << r.out << r.screen;
    std::vector<std::string> out = text_lines(r.out);
    expect_in_order(out, {"ZEMWATCH: Installation complete", "back from the prompt"}, r.out);
    // The interpreter's output goes to the run's output file, its prompt too.
    EXPECT_NE(r.out.find("C:\\>EXIT"), std::string::npos) << r.out << r.screen;
    EXPECT_GE(r.seconds, 5.0) << "typed before the workstation was idle for a five-second step";
}

INSTANTIATE_TEST_SUITE_P(dos, monitor_in_dosbox, DOS_KINDS,
                         [](const ::testing::TestParamInfo<dos_kind>& i) { return std::string(dos_name(i.param)); });

} // namespace
} // namespace dos_test
