// The installer's lower layer on the simulated PC, through the probe
// program: the directory walker, the copy, drives, labels, handles, NetWare.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "platform/dos.h"
#include "tests/install/scenario.h"

namespace install_test {
namespace {

struct layer : ::testing::Test {
    static void SetUpTestSuite()
    {
        for (const char* e : {"walk", "copy", "label", "handles", "select", "free", "diskette", "netware"})
            sim::register_program(std::string("layer-") + e, "install_layer_probe.so", e, "PROBE.EXE", 0x400);
    }
    scenario s;
    fs::path c() { return s.drive_dir('C'); }
    // Runs a probe entry with its arguments on drive C (current).
    sim::run_result probe(const std::string& entry, const std::string& args)
    {
        s.desc.drive = s.desc.drive == 'A' ? 'C' : s.desc.drive;
        return sim::run_program(s.pc(), "layer-" + entry, " " + args);
    }
};

// ---- the walker ------------------------------------------------------------

struct walk_case {
    const char* what;
    std::vector<std::string> dirs;  // below C:\, host paths with "/"
    std::vector<std::string> files; // below C:\, host paths with "/"
    const char* start;
    std::string transcript;
};

TEST_F(layer, the_walker_visits_depth_first_with_files_before_subdirectories)
{
    const walk_case cases[] = {
        {"tree",
         {"A", "A/B", "C"},
         {"R.TXT", "A/X.DAT"},
         "\\",
         "start \\\nenter |\\\nfile R.TXT|\\\n"
         "enter A|\\A\nfile X.DAT|\\A\n"
         "enter B|\\A\\B\nleave ..|\\A\\B\n"
         "leave X.DAT|\\A\n"
         "enter C|\\C\nleave ..|\\C\n"
         "leave R.TXT|\n"
         "result 0 in C:\\\n"},
        {"no subdirectories",
         {"D"},
         {"D/ONE", "D/TWO.X"},
         "\\D",
         "start \\D\nenter |\\D\nfile ONE|\\D\nfile TWO.X|\\D\nleave TWO.X|\\D\nresult 0 in C:\\\n"},
        {"a name beginning with a dot is not entered",
         {".HIDE", ".HIDE/IN", "E"},
         {".HIDE/IN/F.DAT"},
         "\\",
         "start \\\nenter |\\\nenter E|\\E\nleave ..|\\E\nleave E|\nresult 0 in C:\\\n"},
        {"from a subdirectory the walk ends at the start",
         {"P", "P/Q", "S"},
         {},
         "\\P",
         "start \\P\nenter |\\P\nenter Q|\\P\\Q\nleave ..|\\P\\Q\nleave Q|\\P\nresult 0 in C:\\\n"},
    };
    for (const walk_case& w : cases) {
        scenario m;
        for (const std::string& d : w.dirs)
            fs::create_directories(m.drive_dir('C') / d);
        for (const std::string& f : w.files)
            write_file(m.drive_dir('C') / f, "x");
        m.desc.drive = 'C';
        sim::run_result r = sim::run_program(m.pc(), "layer-walk", std::string(" ") + w.start);
        EXPECT_EQ(r.code, 0) << w.what;
        EXPECT_EQ(m.output(), w.transcript) << w.what;
    }
}

TEST_F(layer, the_walker_reports_hidden_and_system_entries)
{
    fs::create_directories(c() / "H");
    write_file(c() / "H" / "SYS.BIN", "x");
    write_file(c() / "HID.TXT", "x");
    s.desc.drive = 'C';
    s.pc();
    ASSERT_EQ(dos_set_attributes("C:\\H", attr_directory | attr_hidden | attr_system), 0);
    ASSERT_EQ(dos_set_attributes("C:\\H\\SYS.BIN", attr_system), 0);
    ASSERT_EQ(dos_set_attributes("C:\\HID.TXT", attr_hidden | attr_read_only), 0);
    ASSERT_EQ(probe("walk", "\\").code, 0);
    EXPECT_EQ(s.output(), "start \\\nenter |\\\nfile HID.TXT|\\\nenter H|\\H\nfile SYS.BIN|\\H\n"
                          "leave SYS.BIN|\\H\nleave HID.TXT|\nresult 0 in C:\\\n");
}

TEST_F(layer, the_walker_leaves_out_paths_of_128_characters)
{
    std::string deep;
    for (int i = 0; i < 15; i++)
        deep += std::string(i ? "/" : "") + "DIRECTRY";
    fs::create_directories(c() / deep); // the 15th level would be 135 characters
    s.desc.drive = 'C';
    ASSERT_EQ(probe("walk", "\\").code, 0);
    std::string out = s.output();
    std::string deepest(126, '?');
    for (int i = 0; i < 14; i++)
        deepest.replace(static_cast<size_t>(9 * i), 9, "\\DIRECTRY");
    EXPECT_NE(out.find("enter DIRECTRY|" + deepest + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(deepest + "\\DIRECTRY\n"), std::string::npos) << out;
    EXPECT_NE(out.find("result 0 in C:\\\n"), std::string::npos);
}

// 127 characters is the longest path the walk enters.
TEST_F(layer, the_walker_enters_a_path_of_127_characters)
{
    std::string parent;
    for (int i = 0; i < 13; i++)
        parent += "/DIRECTRY";
    parent += "/DIRECTR"; // 125 characters in DOS form
    fs::create_directories(c() / parent.substr(1) / "A");
    fs::create_directories(c() / parent.substr(1) / "BB");
    s.desc.drive = 'C';
    ASSERT_EQ(probe("walk", "\\").code, 0);
    std::string dos_parent = parent;
    std::replace(dos_parent.begin(), dos_parent.end(), '/', '\\');
    ASSERT_EQ(dos_parent.size(), 125u);
    std::string out = s.output();
    EXPECT_NE(out.find("enter A|" + dos_parent + "\\A\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("enter BB|"), std::string::npos) << out;
    EXPECT_NE(out.find("result 0 in C:\\\n"), std::string::npos) << out;
}

TEST_F(layer, the_walker_that_loses_its_place_ends_the_program)
{
    fs::create_directories(c() / "A" / "B");
    fs::create_directories(c() / "C");
    s.desc.drive = 'C';
    sim::pc& p = s.pc();
    auto chdir = p.dos_service[0x3B];
    p.dos_service[0x3B] = [&, chdir](regs& r) {
        // Renamed while the walk is inside it: \A becomes \Z.
        if (p.peek_text({r.dx, r.ds}, 128) == ".." && p.dos.drives[2].cwd == "\\A\\B") {
            fs::rename(c() / "A", c() / "Z");
            p.dos.drives[2].cwd = "\\Z\\B";
        }
        chdir(r);
    };
    sim::run_result r = probe("walk", "\\");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(s.output(), "start \\\nenter |\\\nenter A|\\A\nenter B|\\A\\B\nleave ..|\\A\\B\n"
                          "leave B|\\A\ncan't find A\n");
}

// ---- the copy --------------------------------------------------------------

struct copy_case {
    const char* what;
    const char* source;
    const char* destination;
    const char* made; // host path below the root of the machine that the copy makes
    std::string words;
};

TEST_F(layer, the_copy_names_its_destination)
{
    const copy_case cases[] = {
        {"directory", "ZEM.EXE", "F:\\ZEM", "f/ZEM/ZEM.EXE", "|true\n"},
        {"directory with backslash", "ZEM.EXE", "F:\\ZEM\\", "f/ZEM/ZEM.EXE", "|true\n"},
        {"bare root", "ZEM.EXE", "A:\\", "diskA/ZEM.EXE", "|true\n"},
        {"drive only", "ZEM.EXE", "A:", "diskA/ZEM.EXE", "|true\n"},
        {"source with a directory", "SUB\\DEEP.DAT", "F:\\ZEM", "f/ZEM/DEEP.DAT", "|true\n"},
        {"file path", "ZEM.EXE", "F:\\ZEM\\OTHER.EXE", "f/ZEM/OTHER.EXE", "|true\n"},
        {"no source", "NONE.EXE", "F:\\ZEM", nullptr, " Open error!|false\n"},
        {"no directory", "ZEM.EXE", "F:\\NODIR\\ZEM.EXE", nullptr, " Destination error!|false\n"},
        {"no directory with backslash", "ZEM.EXE", "F:\\NODIR\\", nullptr, " Destination error!|false\n"},
    };
    for (const copy_case& k : cases) {
        scenario m;
        m.desc.drive = 'C';
        write_file(m.drive_dir('C') / "ZEM.EXE", std::string(70000, 'z'));
        fs::create_directories(m.drive_dir('C') / "SUB");
        write_file(m.drive_dir('C') / "SUB" / "DEEP.DAT", "deep");
        fs::create_directories(m.drive_dir('F') / "ZEM");
        sim::run_result r = sim::run_program(m.pc(), "layer-copy", std::string(" ") + k.source + " " + k.destination);
        EXPECT_EQ(r.code, 0) << k.what;
        EXPECT_EQ(m.output(), k.words) << k.what;
        if (k.made) {
            std::string src = std::string(k.source) == "ZEM.EXE" ? "ZEM.EXE" : "SUB/DEEP.DAT";
            EXPECT_EQ(read_file(m.root / k.made), read_file(m.drive_dir('C') / src)) << k.what;
        }
        EXPECT_EQ(files_in(m.drive_dir('F') / "ZEM").size() + files_in(m.drive_dir('A')).size(), k.made ? 1u : 0u)
            << k.what;
        EXPECT_EQ(files_in(m.drive_dir('F')), std::vector<std::string>{"ZEM"}) << k.what;
    }
}

TEST_F(layer, the_copy_keeps_the_date_and_time_words)
{
    write_file(c() / "ZERO.DAT", "");
    write_file(c() / "DATA.DAT", std::string(40000, 'd'));
    fs::create_directories(s.drive_dir('F') / "ZEM");
    s.desc.drive = 'C';
    s.pc();
    const uint16_t date = static_cast<uint16_t>(((1994 - 1980) << 9) | (3 << 5) | 17);
    const uint16_t time = static_cast<uint16_t>((13 << 11) | (59 << 5) | 31); // a seconds field of 31
    for (const char* n : {"C:\\ZERO.DAT", "C:\\DATA.DAT"}) {
        uint16_t h = 0;
        ASSERT_EQ(dos_open(n, open_read_write, &h), 0);
        ASSERT_EQ(dos_set_file_time(h, date, time), 0);
        ASSERT_EQ(dos_close(h), 0);
    }
    for (const char* n : {"ZERO.DAT", "DATA.DAT"}) {
        s.clear_output();
        ASSERT_EQ(probe("copy", std::string(n) + " F:\\ZEM").code, 0);
        EXPECT_EQ(s.output(), "|true\n");
        uint16_t h = 0, d = 0, t = 0;
        ASSERT_EQ(dos_open((std::string("F:\\ZEM\\") + n).c_str(), open_read, &h), 0) << n;
        ASSERT_EQ(dos_get_file_time(h, &d, &t), 0);
        dos_close(h);
        EXPECT_EQ(d, date) << n;
        EXPECT_EQ(t, time) << n;
    }
    EXPECT_EQ(read_file(s.drive_dir('F') / "ZEM" / "DATA.DAT"), std::string(40000, 'd'));
}

// With less memory the copy takes a smaller buffer, down to 4096 bytes.
TEST_F(layer, the_copy_makes_do_with_a_smaller_buffer)
{
    for (uint32_t limit : {32768u, 32767u, 4096u}) {
        scenario m;
        m.desc.drive = 'C';
        std::string body;
        for (int i = 0; i < 70000; i++)
            body += static_cast<char>('a' + i % 23);
        write_file(m.drive_dir('C') / "BIG.DAT", body);
        fs::create_directories(m.drive_dir('F') / "ZEM");
        m.pc().heap_limit = limit;
        sim::run_result r = sim::run_program(m.pc(), "layer-copy", " BIG.DAT F:\\ZEM");
        EXPECT_EQ(r.code, 0) << limit;
        EXPECT_EQ(m.output(), "|true\n") << limit;
        std::string copied = read_file(m.drive_dir('F') / "ZEM" / "BIG.DAT");
        EXPECT_EQ(copied.size(), body.size()) << limit;
        EXPECT_TRUE(copied == body) << limit;
    }
}

struct copy_fault_case {
    const char* what;
    std::function<void(scenario&)> arm;
    std::string words;
};

TEST_F(layer, a_failed_copy_leaves_no_partial_file)
{
    const copy_fault_case cases[] = {
        {"disk full", [](scenario& m) { m.drive('F').free = 40960; }, " Out of space!\n|false\n"},
        {"read error", [](scenario& m) { m.fixture().fail_call(0x3F, 2, 30); }, " Read error!|false\n"},
        {"write denied", [](scenario& m) { m.fixture().fail_call(0x40, 2, 5); }, " Read only or locked!|false\n"},
        {"write fails", [](scenario& m) { m.fixture().fail_call(0x40, 2, 29); }, " Out of space!\n|false\n"},
        {"short write", [](scenario& m) { m.fixture().cut_write(1, 100); }, " Out of space!\n|false\n"},
    };
    for (const copy_fault_case& k : cases) {
        scenario m;
        m.desc.drive = 'C';
        write_file(m.drive_dir('C') / "BIG.DAT", std::string(70000, 'b'));
        fs::create_directories(m.drive_dir('F') / "ZEM");
        k.arm(m);
        sim::run_result r = sim::run_program(m.pc(), "layer-copy", " BIG.DAT F:\\ZEM");
        EXPECT_EQ(r.code, 0) << k.what;
        EXPECT_EQ(m.output(), k.words) << k.what;
        EXPECT_TRUE(files_in(m.drive_dir('F') / "ZEM").empty()) << k.what;
    }
}

TEST_F(layer, a_read_only_destination_is_left_as_it_was)
{
    write_file(c() / "ZEM.EXE", "new");
    fs::create_directories(s.drive_dir('F') / "ZEM");
    write_file(s.drive_dir('F') / "ZEM" / "ZEM.EXE", "old");
    s.desc.drive = 'C';
    s.pc();
    ASSERT_EQ(dos_set_attributes("F:\\ZEM\\ZEM.EXE", attr_read_only), 0);
    ASSERT_EQ(probe("copy", "ZEM.EXE F:\\ZEM").code, 0);
    EXPECT_EQ(s.output(), " Destination error!|false\n");
    EXPECT_EQ(read_file(s.drive_dir('F') / "ZEM" / "ZEM.EXE"), "old");
}

// ---- drives, labels, handles, NetWare -----------------------------------------

struct layer_case {
    const char* what;
    std::function<void(scenario&)> set_up;
    const char* entry;
    const char* args;
    std::string output;
};

TEST_F(layer, drive_and_path_services)
{
    const layer_case cases[] = {
        {"label of eleven characters", [](scenario& m) { m.drive('F').label = "ARCHIVEDISK"; }, "label", "F",
         "[ARCHIVEDISK]\n"},
        {"short label", [](scenario& m) { m.drive('F').label = "SYS"; }, "label", "F", "[SYS]\n"},
        {"no label", [](scenario& m) { m.drive('C').label = ""; }, "label", "C", "[]\n"},
        {"select a drive beyond the last", [](scenario&) {}, "select", "Z", "1 C\n"},
        {"select F", [](scenario&) {}, "select", "F", "0 F\n"},
        {"free space of a drive that does not exist", [](scenario&) {}, "free", "Q", "1 7 7 7 7\n"},
        {"free space", [](scenario& m) { m.drive('F').free = 1048576; }, "free", "F", "0 6 "},
        {"empty diskette drive", [](scenario& m) { m.drive('A').present = false; }, "diskette", "A", "not ready\n"},
        {"diskette in the drive", [](scenario&) {}, "diskette", "A", "ready\n"},
        {"eight free handles", [](scenario& m) { m.desc.files = 13; }, "handles", "", "8\n"},
        {"twenty handles", [](scenario&) {}, "handles", "", "10\n"},
        {"write-protected current drive", [](scenario& m) { m.drive('C').write_protected = true; }, "handles", "",
         "0\n"},
    };
    for (const layer_case& k : cases) {
        scenario m;
        m.desc.drive = 'C';
        k.set_up(m);
        sim::run_result r = sim::run_program(m.pc(), std::string("layer-") + k.entry, std::string(" ") + k.args);
        EXPECT_EQ(r.code, 0) << k.what;
        EXPECT_EQ(m.output().substr(0, k.output.size()), k.output) << k.what;
        EXPECT_TRUE(files_in(m.drive_dir('C')).empty()) << k.what; // no temporary file stays
    }
}

// The diskette test at BIOS level: verify of cylinder 0, head 0, sector 1,
// a second verify only after a failed first, reset and status after two.
TEST_F(layer, the_diskette_test_calls_of_the_bios)
{
    const struct {
        const char* what;
        bool present;
        int failing_verifies; // verifies answered "disk changed" before the BIOS itself answers
        const char* drive;
        std::vector<std::string> calls;
        const char* output;
    } cases[] = {
        {"diskette in A", true, 0, "A", {"04 0001 0000 01"}, "ready\n"},
        {"changed diskette", true, 1, "A", {"04 0001 0000 01", "04 0001 0000 01"}, "ready\n"},
        {"empty drive",
         false,
         0,
         "A",
         {"04 0001 0000 01", "04 0001 0000 01", "00 0000 0000 00", "01 0000 0000 00"},
         "not ready\n"},
        {"drive B",
         false,
         0,
         "B",
         {"04 0001 0001 01", "04 0001 0001 01", "00 0000 0001 00", "01 0000 0001 00"},
         "not ready\n"},
    };
    for (const auto& k : cases) {
        scenario m;
        m.desc.drive = 'C';
        m.drive('A').present = k.present;
        sim::pc& p = m.pc();
        std::vector<std::string> calls;
        int failing = k.failing_verifies;
        far_ptr bios = p.vector(0x13);
        p.set_vector(0x13, p.add_rom_entry([&, bios](regs& r) {
            char line[32];
            std::snprintf(line, sizeof line, "%02X %04X %04X %02X", r.ax >> 8, r.cx, r.dx, r.ax & 0xFF);
            calls.push_back(line);
            if ((r.ax >> 8) == 0x04 && failing > 0) {
                failing--;
                r.ax = 0x0600;
                r.flags |= flag_carry;
                return;
            }
            p.call(bios, r);
        }));
        sim::run_result r = sim::run_program(p, "layer-diskette", std::string(" ") + k.drive);
        EXPECT_EQ(r.code, 0) << k.what;
        EXPECT_EQ(m.output(), k.output) << k.what;
        EXPECT_EQ(calls, k.calls) << k.what;
    }
}

TEST_F(layer, netware_state_and_directory_of_the_target_drive)
{
    const layer_case cases[] = {
        {"network drive in SYS:USERS/BOB",
         [](scenario& m) {
             fs::create_directories(m.drive_dir('F') / "USERS" / "BOB");
             m.drive('F').cwd = "\\USERS\\BOB";
             m.desc.drive = 'F';
         },
         "netware", "F", "6 [ONE] F:\\USERS\\BOB\n"},
        {"local drive with the shell attached", [](scenario&) {}, "netware", "C", "2 [] C:\\\n"},
        {"no shell",
         [](scenario& m) {
             m.drive('F').kind = sim::drive_kind::fixed;
             m.drive('F').server.clear();
         },
         "netware", "F", "0 [] C:\\\n"},
    };
    for (const layer_case& k : cases) {
        scenario m;
        m.desc.drive = 'C';
        k.set_up(m);
        sim::run_result r = sim::run_program(m.pc(), std::string("layer-") + k.entry, std::string(" ") + k.args);
        EXPECT_EQ(r.code, 0) << k.what;
        EXPECT_EQ(m.output(), k.output) << k.what;
    }
}

} // namespace
} // namespace install_test
