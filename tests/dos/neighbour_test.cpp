// ZEMWATCH.EXE in DOSBox beside other resident programs: loaded into an
// upper memory block by LH; under NEIGHBOR.COM, a program that hooks DOS
// after it, chains every call to it and hands it what a caller or a DOS
// may leave (the direction flag set, junk in the upper halves of the 32-bit
// registers and in FS and GS), and over it (the monitor's own DOS calls and
// the calls it passes on come back through it); and loaded before NETSHELL
// as well as after it. In each the monitor installs, refuses a phantom after its alert, lets
// other opens pass, and is found again through its locator vector by /on,
// /off and /on; under the neighbour, the touch file is written through it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/dos/monitor_machine.h"

namespace dos_test {
namespace {

const std::string zemwatch = "C:\\ZEM\\ZEMWATCH";

struct neighbour_case {
    const char* name;
    std::vector<std::string> start;   // the batch lines that make the monitor and its neighbours resident
    bool netshell_by_dosrun;          // NETSHELL loaded by dosrun before the batch, else by the batch
    std::vector<std::string> started; // what the start says, in order
    bool touches = false;             // wait for the touch file to be written through the hooks
};

void PrintTo(const neighbour_case& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> lines_of(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const std::vector<std::string>& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

class monitor_beside_others : public ::testing::TestWithParam<neighbour_case> {
protected:
    fs::path catalog;
    void SetUp() override
    {
        DOS_TEST_REQUIRE(dos_kind::dosbox, dosrun_path(), dos_program("ZEMWATCH.EXE"), dos_program("NETSHELL.EXE"),
                         test_program("PROBE.COM"), test_program("NEIGHBOR.COM"));
        std::string why;
        catalog = installed_catalog(dos_kind::dosbox, &why);
        if (catalog.empty())
            GTEST_SKIP() << why;
    }
};

// The segment of "TEXT SSSS:OOOO" in the output, or -1.
long segment_after(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& l : lines)
        if (l.compare(0, text.size(), text) == 0)
            return std::strtol(l.substr(text.size(), 4).c_str(), nullptr, 16);
    return -1;
}

TEST_P(monitor_beside_others, installs_refuses_a_phantom_and_is_found_again)
{
    const neighbour_case& c = GetParam();
    monitor_machine m(std::string("beside-") + c.name, dos_kind::dosbox);
    config_patch patch;
    patch.touch_rate_sec = 10;
    m.put_catalog(catalog, &patch);
    drive_spec f;
    f.kind = "network";
    if (c.netshell_by_dosrun) {
        f.server = "ONE";
        f.volume = "SYS";
    }
    m.dos.add_drive('F', f);
    fs::copy_file(test_program("NEIGHBOR.COM"), m.c() / "NEIGHBOR.COM");
    fs::copy_file(dos_program("NETSHELL.EXE"), m.c() / "NETSHELL.EXE");
    m.put_phantom("\\DATA\\GHOST.DAT");
    m.put_phantom("\\DATA\\GHOST2.DAT");
    m.put_file("\\DATA\\PLAIN.TXT", "data\r\n");
    m.put_file("F:\\DATA\\PLAIN.TXT", "data\r\n");
    std::vector<std::string> lines = lines_of(
        {c.start,
         {"PROBE C - A - O DATA\\GHOST.DAT S A1.SCR O DATA\\PLAIN.TXT O F:\\DATA\\PLAIN.TXT E DATA\\PLAIN.TXT"},
         c.touches ? std::vector<std::string>{"PROBE W 210 O DATA\\PLAIN.TXT E ZEM\\ASFT.PAC"}
                   : std::vector<std::string>{},
         with_exit_code(zemwatch + " /on"),
         with_exit_code(zemwatch + " /off"),
         {"PROBE O DATA\\GHOST.DAT"},
         with_exit_code(zemwatch + " /on"),
         {"PROBE A - O DATA\\GHOST2.DAT S A3.SCR C -", "NEIGHBOR ?"}});
    dos_result r = m.run_batch(lines, false, 90);
    note_time(std::string("monitor_beside_") + c.name, r);
    std::vector<std::string> out = text_lines(r.out);
    expect_in_order(
        out,
        lines_of({c.started,
                  {"C 0000 0000 0000 0000 0080 0000 0001 0001", "O DATA\\GHOST.DAT CF=1 AX=0002",
                   "S A1.SCR ticks=", "O DATA\\PLAIN.TXT CF=0", "O F:\\DATA\\PLAIN.TXT CF=0", "E DATA\\PLAIN.TXT CF=0"},
                  c.touches ? std::vector<std::string>{"O DATA\\PLAIN.TXT CF=0", "E ZEM\\ASFT.PAC CF=0"}
                            : std::vector<std::string>{},
                  {"ZEMWATCH: ZEMWATCH is already installed", "exit 1", "ZEMWATCH: ZEMWATCH disabled", "exit 0",
                   "O DATA\\GHOST.DAT CF=0", "ZEMWATCH: Installation complete", "exit 0",
                   "O DATA\\GHOST2.DAT CF=1 AX=0002", "S A3.SCR ticks=", "C 0000 0000 0000 0000", "INT 21h "}}),
        r.out);
    for (const std::string& l : out)
        if (l.compare(0, 2, "S ") == 0) {
            EXPECT_TRUE(l.size() > 6 && l.compare(l.size() - 6, 6, " box=1") == 0) << "no alert: " << l;
        }
    if (c.touches) {
        std::string map = read_bytes(m.c() / "ZEM" / "ASFT.PAC");
        EXPECT_EQ(map.size(), 4096u);
        EXPECT_NE(map, std::string(map.size(), '\0')) << "no touch recorded";
    }
    // LH put the monitor above 640 KiB: the vector it hooked (or the one
    // NEIGHBOR chains to) points there.
    if (std::string(c.name).find("high") != std::string::npos) {
        long at = segment_after(
            out, std::string(c.name).find("neighbour") != std::string::npos ? "NEIGHBOR: resident over " : "INT 21h ");
        EXPECT_GE(at, 0xA000) << r.out;
    }
}

const std::vector<std::string> installed = {"ZEMWATCH: Installation complete", "exit 0"};

INSTANTIATE_TEST_SUITE_P(
    residents, monitor_beside_others,
    ::testing::Values(
        neighbour_case{"high", lines_of({with_exit_code("LH " + zemwatch + " /on"), {"NEIGHBOR ?"}}), true,
                       lines_of({installed, {"INT 21h "}})},
        neighbour_case{"under_a_neighbour", lines_of({with_exit_code(zemwatch + " /on"), {"NEIGHBOR"}}), true,
                       lines_of({installed, {"NEIGHBOR: resident over "}}), true},
        neighbour_case{"over_a_neighbour", lines_of({{"NEIGHBOR"}, with_exit_code(zemwatch + " /on")}), true,
                       lines_of({{"NEIGHBOR: resident over "}, installed}), true},
        neighbour_case{"high_under_a_neighbour", lines_of({with_exit_code("LH " + zemwatch + " /on"), {"NEIGHBOR"}}),
                       true, lines_of({installed, {"NEIGHBOR: resident over "}}), true},
        neighbour_case{"before_netshell",
                       lines_of({with_exit_code(zemwatch + " /on"), with_exit_code("NETSHELL F ONE SYS")}), false,
                       lines_of({installed, {"exit 0"}})},
        neighbour_case{"after_netshell", with_exit_code(zemwatch + " /on"), true, installed}),
    [](const ::testing::TestParamInfo<neighbour_case>& i) { return std::string(i.param.name); });

} // namespace
} // namespace dos_test
