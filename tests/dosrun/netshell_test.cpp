// NETSHELL in DOSBox: its usage and refusals, a second run while one is
// resident, and its answers to the shell services as a probe program sees
// them (NWPROBE calls F005h, F002h, EF02h, EF04h, E900h and E2h 01h).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/dosrun/dosrun_support.h"

namespace {

namespace fs = std::filesystem;
using dosrun_test::machine;

const char* network_machine = "[machine]\ndrive = C\n[drive C]\ndir = c\n"
                              "[drive F]\ndir = f\nkind = network\nserver = ONE\nvolume = VOL1\ncwd = DATA\\SUB\n";

void add_netshell(const machine& m)
{
    fs::copy_file(fs::path(DOS_DIR) / "NETSHELL.EXE", m.root / "c" / "NETSHELL.EXE",
                  fs::copy_options::overwrite_existing);
}

struct start_case {
    const char* args;
    int code;
    const char* says;
};

TEST(netshell, starts_only_with_a_drive_a_server_and_a_volume)
{
    machine m;
    m.describe("[drive C]\ndir = c\n[drive F]\ndir = f\n", {"c", "f"});
    add_netshell(m);
    static const start_case cases[] = {
        {"NETSHELL", 1, "usage: NETSHELL drive server volume (for example NETSHELL F ONE SYS)\r\n"},
        {"NETSHELL F", 1, "usage: NETSHELL"},
        {"NETSHELL F ONE", 1, "usage: NETSHELL"},
        {"NETSHELL F ONE SYS MORE", 1, "usage: NETSHELL"},
        {"NETSHELL 5 ONE SYS", 1, "usage: NETSHELL"},
        {"NETSHELL F ONE VOLUMENAMETOOLONG", 1, "usage: NETSHELL"},
        {"NETSHELL Q ONE SYS", 1, "NETSHELL: no such drive\r\n"},
        {"NETSHELL f: one sys", 0, "NETSHELL serves drive F: as volume SYS of file server ONE\r\n"},
    };
    for (const start_case& c : cases) {
        dosrun_test::result r = m.run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args;
        EXPECT_EQ(r.out.rfind(c.says, 0), 0u) << c.args << ": " << r.out;
    }
}

TEST(netshell, a_second_run_while_one_is_resident_is_refused)
{
    machine m;
    m.describe(network_machine, {"c", "f/DATA/SUB"});
    add_netshell(m);
    dosrun_test::result r = m.run("NETSHELL C TWO SYS");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "NETSHELL: a NetWare shell is already resident\r\n");
}

struct answer_case {
    const char* ini;
    const char* args;
    const char* answers;
};

TEST(netshell, answers_the_shell_services_for_its_drive)
{
    static const answer_case cases[] = {
        // the served drive in its current directory
        {network_machine, "NWPROBE F",
         "F005 AL=01\r\nF002 AL=01\r\nEF02 01\r\nEF04 ONE\r\nE900 AX=0101\r\nE201 AL=00 VOL1:DATA/SUB\r\n"},
        // a local drive: no connection, no handle (E2h with handle 0 refused)
        {network_machine, "NWPROBE C",
         "F005 AL=01\r\nF002 AL=01\r\nEF02 00\r\nEF04 ONE\r\nE900 AX=8000\r\nE201 AL=9B \r\n"},
        // a drive that does not exist
        {network_machine, "NWPROBE Q",
         "F005 AL=01\r\nF002 AL=01\r\nEF02 00\r\nEF04 ONE\r\nE900 AX=0000\r\nE201 AL=9B \r\n"},
        // the network drive as a hard-disk image
        {"[drive C]\ndir = c\n[drive F]\ndir = f\nkind = network\nserver = ONE\ncwd = DATA\nimage = yes\n", "NWPROBE F",
         "F005 AL=01\r\nF002 AL=01\r\nEF02 01\r\nEF04 ONE\r\nE900 AX=0101\r\nE201 AL=00 SYS:DATA\r\n"},
        // the root of the volume
        {"[drive C]\ndir = c\n[drive F]\ndir = f\nkind = network\nserver = FS386\n", "NWPROBE F",
         "F005 AL=01\r\nF002 AL=01\r\nEF02 01\r\nEF04 FS386\r\nE900 AX=0101\r\nE201 AL=00 SYS:\r\n"},
    };
    for (const answer_case& c : cases) {
        machine m;
        m.describe(c.ini, {"c", "f/DATA/SUB"});
        m.add_probe("c", "NWPROBE.EXE");
        dosrun_test::result r = m.run(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.answers) << c.ini;
    }
}

TEST(netshell, without_it_there_is_no_primary_connection)
{
    machine m;
    m.describe("[drive C]\ndir = c\n[drive F]\ndir = f\nkind = network\n", {"c", "f"}); // no server
    m.add_probe("c", "NWPROBE.EXE");
    dosrun_test::result r = m.run("NWPROBE F");
    EXPECT_EQ(r.out.rfind("F005 AL=00\r\n", 0), 0u) << r.out;
}

} // namespace
