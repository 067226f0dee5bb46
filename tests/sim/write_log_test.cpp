// The machine description's write log and faults: every change to a file or
// folder is one line in order, and a [faults] line acts on the run's calls.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/dos.h"
#include "tests/sim/sim_test_util.h"
#include "tests/support/sim_fixture.h"

namespace {

// Checks the simulated PC's write log and fault injection by making DOS calls on a machine built
// from a description. machine_on puts drive C on the temporary directory's c folder and the log
// beside it, so the log is not itself a file on the drive. The first test reads the log back with
// text_of once the machine is gone and compares the whole text; the second counts failed opens.
std::string text_of(const simtest::fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

sim::machine_desc machine_on(const simtest::temp_dir& dir)
{
    // The folder c must already exist, since the description uses it as it is. Both tests
    // therefore call dir.sub("c") first.
    sim::machine_desc m = test::drive_c_on(dir.path() / "c");
    m.write_log = (dir.path() / "writes.log").string();
    return m;
}

TEST(write_log, every_change_to_a_file_or_folder_is_a_line_in_order)
{
    simtest::temp_dir dir;
    dir.sub("c");
    sim::machine_desc m = machine_on(dir);
    // Only the second call of service 40h is hit, so the two-byte write before it is stored whole.
    m.faults = {{0x40, 2, sim::fault_mode::half_write}};
    {
        // The inner block destroys the machine before the log is read below.
        test::sim_fixture sim(m);
        uint16_t h = 0, stored = 0;
        ASSERT_EQ(dos_mkdir("C:\\sub"), 0);
        ASSERT_EQ(dos_create("C:\\sub\\a.dat", 0, &h), 0);
        ASSERT_EQ(dos_write(h, "\x01\xab", 2, &stored), 0);
        ASSERT_EQ(dos_write(h, "wxyz", 4, &stored), 0);
        // Half of the four bytes is "wx", logged as 7778 at offset 2, right after the two bytes of
        // the first write.
        EXPECT_EQ(stored, 2); // the second write stores half and says so
        // Writing zero bytes cuts a DOS file at the current position, so moving to 1 first gives
        // the line "truncate ... 1".
        ASSERT_EQ(dos_seek(h, 0, 1, nullptr), 0);
        ASSERT_EQ(dos_write(h, "", 0, &stored), 0);
        ASSERT_EQ(dos_close(h), 0);
        ASSERT_EQ(dos_rename("C:\\SUB\\A.DAT", "C:\\B.DAT"), 0);
        ASSERT_EQ(dos_delete("C:\\B.DAT"), 0);
        ASSERT_EQ(dos_rmdir("C:\\SUB"), 0);
        EXPECT_EQ(dos_delete("C:\\B.DAT"), dos_err_file_not_found); // no change, no line
    }
    EXPECT_EQ(text_of(dir.path() / "writes.log"), "mkdir C:\\SUB\n"
                                                  "create C:\\SUB\\A.DAT\n"
                                                  "write C:\\SUB\\A.DAT 0 01ab\n"
                                                  "write C:\\SUB\\A.DAT 2 7778\n"
                                                  "truncate C:\\SUB\\A.DAT 1\n"
                                                  "rename C:\\SUB\\A.DAT C:\\B.DAT\n"
                                                  "delete C:\\B.DAT\n"
                                                  "rmdir C:\\SUB\n");
}

TEST(write_log, faults_of_the_description_fail_their_calls_once_or_from_then_on)
{
    simtest::temp_dir dir;
    dir.sub("c");
    simtest::write_host(dir.path() / "c" / "A.DAT", "abc");
    struct row {
        sim::fault_mode mode;
        int failures; // of five opens
    };
    // The fault starts at the second open. With once, only open 2 of the five fails; with always,
    // opens 2 to 5 fail, which makes 4.
    for (const row& r : {row{sim::fault_mode::once, 1}, row{sim::fault_mode::always, 4}}) {
        sim::machine_desc m = machine_on(dir);
        m.write_log.clear();
        m.faults = {{0x3D, 2, r.mode}};
        test::sim_fixture sim(m);
        int failed = 0;
        for (int i = 0; i < 5; i++) {
            uint16_t h = 0;
            int16_t err = dos_open("C:\\A.DAT", 0, &h);
            if (err == 0)
                dos_close(h);
            else
                failed += err == dos_err_access_denied;
        }
        EXPECT_EQ(failed, r.failures);
    }
}

} // namespace
