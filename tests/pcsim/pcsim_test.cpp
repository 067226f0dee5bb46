// pcsim as people and scripts use it: a script on a machine description,
// its exact output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/sim_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test starts from the tree SetUp writes under root. run() puts a script beside it, starts
// pcsim on that script through the shell and hands back the printed text, so a test can check
// text, exit code and host files together.
struct pcsim_run : ::testing::Test {
    test::sim_fixture scratch; // only for its temporary directory
    // root is read from scratch, so scratch must stay declared above it: members are initialised
    // in declaration order.
    fs::path root = scratch.root();

    void SetUp() override
    {
        fs::create_directories(root / "c");
        fs::create_directories(root / "disk1");
        fs::create_directories(root / "disk2");
        // X.TXT is on disk2 alone and disk1 stays empty, so whether A:\X.TXT opens tells which
        // diskette is in the drive.
        std::ofstream(root / "disk2" / "X.TXT") << "on the second diskette\n";
        // The dir values are relative and pcsim is started without a change of directory, so they
        // must resolve against the place of machine.ini.
        std::ofstream(root / "machine.ini") << "[machine]\ndrive = C\nclock = 1995-06-14 18:05:00\n"
                                               "[drive C]\ndir = c\n"
                                               "[drive A]\ndir = disk1\nkind = floppy\n";
    }

    // The script's output (standard error too), with the exit code expected.
    std::string run(const std::string& script, int code = 0, const std::string& options = "")
    {
        // The unnamed stream is closed at the end of this statement, which puts the script on disk
        // before pcsim starts.
        std::ofstream(root / "script.txt") << script;
        // options is pasted directly before the script path, so a caller must end it with a space,
        // as in "-x ".
        std::string cmd = "VELMORA_MACHINE=" + (root / "machine.ini").string() + " " PCSIM_BINARY " " + options +
                          (root / "script.txt").string() + " 2>&1";
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        // pclose waits for the child and returns a wait status, not an exit code; WIFEXITED must
        // hold before WEXITSTATUS means anything.
        int status = pclose(p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == code) << script << "\n" << out;
        return out;
    }
};

TEST_F(pcsim_run, creates_stamps_and_opens_files_and_changes_the_diskette)
{
    // A:\X.TXT gives error 2 on the empty disk1, error 21 with no diskette and a handle once disk2
    // is in. Both successful opens report handle 5, so the first handle is free again by the
    // second. The failed create at the end still leaves exit code 0.
    std::string out = run("# files on C, then diskettes in A\n"
                          "create C:\\DATA.BIN 1000\n"
                          "stamp C:\\DATA.BIN 1ECE 947F\n"
                          "open C:\\DATA.BIN\n"
                          "open C:\\NOPE.BIN\n"
                          "\n"
                          "open A:\\X.TXT\n"
                          "insert A none\n"
                          "open A:\\X.TXT\n"
                          "insert A disk2\n"
                          "open a:\\x.txt 2\n"
                          "create C:\\NODIR\\X.BIN 5\n");
    EXPECT_EQ(out, "open C:\\DATA.BIN -> handle 5\n"
                   "open C:\\NOPE.BIN -> error 2\n"
                   "open A:\\X.TXT -> error 2\n"
                   "open A:\\X.TXT -> error 21\n"
                   "open a:\\x.txt -> handle 5\n"
                   "error 3\n");
    EXPECT_EQ(fs::file_size(root / "c" / "DATA.BIN"), 1000u);
}

TEST_F(pcsim_run, malformed_lines_print_one_error_line_and_the_script_goes_on)
{
    // Six malformed lines come first, so the nth error must name line n. The two good lines after
    // them show that the script went on.
    std::string out = run("bogus 1 2\n"
                          "create C:\\A.BIN\n"
                          "stamp C:\\A.BIN 1ECE\n"
                          "open\n"
                          "keys ab\\q\n"
                          "insert A\n"
                          "create C:\\A.BIN 3\n"
                          "open C:\\A.BIN\n",
                          1);
    std::istringstream lines(out);
    std::string line;
    int errors = 0;
    // rfind with position 0 is a starts-with test. The loop ends at the first line that is not an
    // error and leaves it in line for the last check.
    while (std::getline(lines, line) && line.rfind("error: ", 0) == 0) {
        errors++;
        EXPECT_EQ(line.rfind("error: line " + std::to_string(errors) + ": ", 0), 0u) << line;
    }
    EXPECT_EQ(errors, 6) << out;
    EXPECT_EQ(line, "open C:\\A.BIN -> handle 5");
}

TEST_F(pcsim_run, a_program_waiting_for_a_key_makes_programs_busy_and_ends_with_the_script)
{
    std::ofstream(root / "machine.ini", std::ios::app) << "[drive F]\ndir = c\nkind = network\nserver = ONE\n";
    // The first line leaves install waiting, so the open and the second run are both refused as
    // busy, and the end of the script adds the final error.
    std::string out = run("run install\n"
                          "open C:\\X.BIN\n"
                          "run install\n",
                          1);
    EXPECT_NE(out.find("error: line 2: busy\nerror: line 3: busy\n"), std::string::npos) << out;
    // 25 is the length of the expected last line with its newline.
    EXPECT_EQ(out.substr(out.size() - 25), "error: waiting for a key\n") << out;
}

TEST_F(pcsim_run, every_argument_is_taken_whole_or_refused_with_one_error_line)
{
    struct row {
        const char* line;
        const char* out; // exact output, or null: one line starting "error: "
    };
    // Many refused values would look valid if cut to a narrower type: 256 becomes 0 in 8 bits,
    // month 257 becomes 1, year 67531 becomes 1995 in 16 bits (65536 + 1995), and hex 100000000
    // becomes 0 in 32 bits. Others carry a sign, a stray character or a part too many or too few.
    // The last ticks row is the largest signed 64-bit value, which must not overflow on the way to
    // the limit check.
    const row rows[] = {
        {"stamp C:\\A.BIN 1ece 947f", ""},
        {"stamp C:\\A.BIN 0x1ECE 0X947F", ""},
        {"stamp C:\\A.BIN -1 947F", nullptr},
        {"stamp C:\\A.BIN 10000 947F", nullptr},
        {"stamp C:\\A.BIN 1ECG 947F", nullptr},
        {"open C:\\A.BIN 0x02", "open C:\\A.BIN -> handle 5\n"},
        {"open C:\\A.BIN -1", nullptr},
        {"open C:\\A.BIN 256", nullptr},
        {"create C:\\B.BIN 0x-5", nullptr},
        {"create C:\\B.BIN 99999999999999999999", nullptr},
        {"time 23:59:59", ""},
        {"time 256:00:00", nullptr},
        {"time 12:00:00x", nullptr},
        {"time 12:-1:00", nullptr},
        {"time 12:00", nullptr},
        {"date 1995-06-14", ""},
        {"date 67531-06-14", nullptr},
        {"date 1995-257-14", nullptr},
        {"date 1995-06-14-1", nullptr},
        {"peek 40:1a 2", "0040:001A 1e 00\n"},
        {"peek 0x0040:0X001A 0x2", "0040:001A 1e 00\n"},
        {"peek 100000000:0 1", nullptr},
        {"peek 40:100000000 1", nullptr},
        {"peek -40:1a 1", nullptr},
        {"peek 40:1a: 1", nullptr},
        {"peek :1a 1", nullptr},
        {"pc 1x", nullptr},
        {"ticks 1573041", "error: line 2: ticks: at most 1573040\n"},
        {"ticks 9223372036854775807", "error: line 2: ticks: at most 1573040\n"},
    };
    for (const row& r : rows) {
        const bool refused = r.out == nullptr || std::string(r.out).rfind("error: ", 0) == 0;
        // The create in front makes the tested line number 2 and gives stamp and open a file. Rows
        // share one directory, so from the second row on it writes over the A.BIN of the row
        // before.
        std::string out = run("create C:\\A.BIN 3\n" + std::string(r.line) + "\n", refused ? 1 : 0);
        if (r.out != nullptr) {
            EXPECT_EQ(out, r.out) << r.line;
            continue;
        }
        EXPECT_EQ(out.rfind("error: line 2: ", 0), 0u) << r.line << "\n" << out;
        // The first newline must be the last character, so there is exactly one line. Empty output
        // would also compare equal here (npos on both sides), but the check above catches it.
        EXPECT_EQ(out.find('\n'), out.size() - 1) << r.line << "\n" << out;
    }
}

// -x writes each command line to standard error before its output; with
// --names a DOS error code carries its meaning; help lists the commands.
TEST_F(pcsim_run, traced_lines_named_errors_and_help)
{
    const std::string script = "# a comment is not traced\n"
                               "open C:\\NOPE.BIN\n"
                               "\n"
                               "create C:\\NODIR\\X.BIN 5\n";
    EXPECT_EQ(run(script, 0, "-x "), "+ open C:\\NOPE.BIN\n"
                                     "open C:\\NOPE.BIN -> error 2\n"
                                     "+ create C:\\NODIR\\X.BIN 5\n"
                                     "error 3\n");
    EXPECT_EQ(run(script, 0, "--names "), "open C:\\NOPE.BIN -> error 2 (file not found)\n"
                                          "error 3 (path not found)\n");
    std::string help = run("help\n");
    // The newline put in front of help lets its first line match a pattern too.
    for (const char* line : {"\n  run PROGRAM ARGS...", "\n  screen [--png FILE]", "\n  peek SEG:OFF N", "\n  help"})
        EXPECT_NE(("\n" + help).find(line), std::string::npos) << line << "\n" << help;
}

// Exit code 1 after a refused line or when the script ends while a program
// waits for a key; a DOS error is a result, not a refusal.
TEST_F(pcsim_run, the_exit_code_tells_refused_lines_and_a_program_left_waiting)
{
    std::ofstream(root / "machine.ini", std::ios::app) << "[drive F]\ndir = c\nkind = network\nserver = ONE\n";
    struct row {
        const char* script;
        int code;
    };
    // Hour 25 is a DOS error and exits 0, unlike the 256 refused in the table above. The last two
    // rows differ by the keys line alone: with it, install no longer waits when the script ends.
    const row rows[] = {
        {"open C:\\NOPE.BIN\ntime 25:00:00\n", 0},
        {"frobnicate\nopen C:\\NOPE.BIN\n", 1},
        {"run nosuchprogram\n", 1},
        {"run install\n", 1},
        {"run install\nkeys \\e\n", 0},
    };
    for (const row& r : rows)
        run(r.script, r.code);
}

TEST_F(pcsim_run, a_script_that_cannot_be_read_is_refused)
{
    // A directory exists but has no text to read, while missing.txt cannot even be opened; both
    // must end in code 2, apart from the 1 of a refused line.
    fs::create_directories(root / "folder");
    for (const fs::path& script : {root / "folder", root / "missing.txt"}) {
        // run() would write a script of its own, so the command is built here.
        std::string cmd = "VELMORA_MACHINE=" + (root / "machine.ini").string() + " " PCSIM_BINARY " " +
                          script.string() + " >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << script;
    }
}

} // namespace
