// dosrun in DOSBox: exit codes (the program's, 124 for the time limit, 127
// for no such command), standard input from --keys, the screen from
// --screen, the clock, environment, current drive and directory of the
// description, and the table of keys DOSBox cannot honour.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/dosrun/dosrun_support.h"

namespace {

using dosrun_test::machine;
using dosrun_test::read_file;

// Each test writes a machine description with its drive folders, runs dosrun on it and judges the
// exit code, the two output streams and the files left in the machine's folder. describe comes
// before add_probe and before files are written, because it makes the folders they go into.
// Refusals by dosrun itself end with code 2, and the tests that expect one copy no probe.
const char* plain_machine = "[machine]\ndrive = C\n[drive C]\ndir = c\n";

struct exit_case {
    const char* args;
    int code;
};

TEST(dosrun, exit_code_is_the_programs_or_dosruns_own)
{
    // One machine serves all the cases, since none of these programs is meant to change its
    // folder.
    machine m;
    m.describe(plain_machine, {"c"});
    m.add_probe("c", "PROBE.EXE");
    // The two programs end with different codes, so a result of 9 would show that the first one's
    // code was kept instead of the last one's.
    std::ofstream(m.root / "c" / "TRY.BAT", std::ios::binary) << "@echo off\r\nPROBE EXIT 9\r\nPROBE EXIT 5\r\n";
    // 128 and 255 have the top bit of the exit byte set and must come through unchanged, neither
    // negative nor cut to seven bits.
    static const exit_case cases[] = {
        {"PROBE EXIT 0", 0},
        {"PROBE EXIT 1", 1},
        {"PROBE EXIT 7", 7},
        {"PROBE EXIT 128", 128},
        {"PROBE EXIT 255", 255},
        {"--timeout 2 PROBE HANG", 124}, // the time limit
        {"NOSUCH", 127},                 // DOS found no command
        {"-- PROBE EXIT 3", 3},
        {"TRY.BAT", 5}, // a batch file's last program
        {"TRY", 5},
        {"PROBE EXIT 4 /?", 4}, // "/?" reaches the program (no CALL answers it)
        {"PROBE EXIT 6 /? x", 6},
        {"TRY /?", 5},
    };
    for (const exit_case& c : cases)
        EXPECT_EQ(m.run(c.args).code, c.code) << c.args;
}

TEST(dosrun, bad_arguments_are_refused)
{
    machine m;
    m.describe(plain_machine, {"c"});
    // PROBE is not on drive C here. If one of these lines got as far as DOS, it would end with 127
    // for an unknown command, so code 2 shows that dosrun stopped it earlier.
    for (const char* args :
         {"", "--timeout 0 PROBE", "--timeout x PROBE", "--keys", "--colour red PROBE", "--dos qemu PROBE", "--dos"}) {
        dosrun_test::result r = m.run(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_NE(r.err.find("usage: dosrun"), std::string::npos) << args;
    }
    EXPECT_EQ(m.run("--keys nosuch.txt PROBE ECHO").code, 2);
    EXPECT_EQ(m.run("--keys c PROBE ECHO").code, 2); // a directory
    // 130 characters are more than a DOS command line holds (127), and the line must be refused,
    // not cut short and run.
    std::string long_line(130, 'X');
    EXPECT_EQ(m.run(long_line).code, 2);
}

TEST(dosrun, keys_are_standard_input_and_output_is_standard_output)
{
    machine m;
    m.describe(plain_machine, {"c"});
    m.add_probe("c", "PROBE.EXE");
    // The literal is split after \x1b because a hex escape takes in every hex digit that follows:
    // joined, it would read as \x1b100. The text also carries carriage returns without line feeds,
    // an Esc and a percent sign, which must all come back as they went in.
    std::string keys = "f\rdemo\r\x1b"
                       "100%\r";
    std::ofstream(m.root / "keys.txt", std::ios::binary) << keys;
    dosrun_test::result r = m.run("--keys keys.txt PROBE ECHO");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, keys);
}

TEST(dosrun, screen_is_twenty_five_lines_of_the_end)
{
    machine m;
    m.describe(plain_machine, {"c"});
    m.add_probe("c", "PROBE.EXE");
    dosrun_test::result r = m.run("--screen screen.txt PROBE SCREEN");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, ""); // BIOS output is not standard output
    std::string screen = read_file(m.root / "screen.txt");
    // One line of text and 24 empty ones make the 25 rows. The blanks that fill a row to the right
    // of its text are not in the file.
    EXPECT_EQ(screen, "SCREEN LINE\n" + std::string(24, '\n'));
}

TEST(dosrun, machine_sets_clock_environment_drives_and_directories)
{
    machine m;
    // cwd is given in lower case while the folder is DATA/OLD, so the directory has to be found
    // regardless of case.
    m.describe("[machine]\ndrive = F\nclock = 1995-06-14 18:05:00\nfiles = 20\n"
               "[environment]\nCOMSPEC = C:\\COMMAND.COM\nPATH = C:\\DOS;F:\\PUBLIC\nTZ = EST5EDT\nRATE = 100%\n"
               "[drive C]\ndir = c\n"
               "[drive F]\ndir = f\nkind = fixed\ncwd = data\\old\nlabel = ARCHIVE\n",
               {"c", "f/DATA/OLD"});
    // The probe lies only in F:\DATA\OLD, which is not on the PATH. The bare PROBE below therefore
    // starts only if both the current drive and its current directory were set.
    m.add_probe("f/DATA/OLD", "PROBE.EXE");
    dosrun_test::result clock = m.run("PROBE CLOCK");
    // 18 characters stop before the last digit of the seconds, so any time from 18:05:00 to
    // 18:05:09 passes while the clock runs on during the start.
    EXPECT_EQ(clock.out.substr(0, 18), "1995-06-14 18:05:0") << clock.err;
    dosrun_test::result env = m.run("set");
    EXPECT_NE(env.out.find("PATH=C:\\DOS;F:\\PUBLIC\r\n"), std::string::npos) << env.out;
    EXPECT_NE(env.out.find("TZ=EST5EDT\r\n"), std::string::npos) << env.out;
    EXPECT_NE(env.out.find("RATE=100%\r\n"), std::string::npos) << env.out;
    EXPECT_NE(env.out.find("COMSPEC=Z:\\COMMAND.COM\r\n"), std::string::npos) << env.out; // DOSBox's own
    EXPECT_EQ(m.run("cd").out, "F:\\DATA\\OLD\r\n");
    EXPECT_EQ(m.run("PROBE LABEL F").out, "ARCHIVE\r\n");
    EXPECT_EQ(m.run("PROBE LABEL C").out, "C_DRIVE\r\n"); // DOSBox labels every mounted folder
}

TEST(dosrun, free_space_of_a_folder_and_of_a_hard_disk_image)
{
    machine m;
    m.describe("[drive C]\ndir = c\nfree = 1048576\ncluster = 2048\n"
               "[drive D]\ndir = d\nimage = yes\nfree = 524288\ncluster = 1024\n",
               {"c", "d"});
    std::ofstream(m.root / "d" / "ONE.TXT") << std::string(3000, 'x'); // 3 clusters
    EXPECT_NE(m.run("dir C:\\").out.find("1,048,576 Bytes free"), std::string::npos);
    dosrun_test::result d = m.run("dir D:\\");
    // free is the room left beside the files. ONE.TXT takes 3 x 1024 = 3072 bytes, and the image
    // must still have 512 clusters of 1024 free, which is 524288.
    EXPECT_NE(d.out.find("524,288 Bytes free"), std::string::npos) << d.out << d.err;
    EXPECT_NE(d.out.find("ONE      TXT"), std::string::npos) << d.out;
}

struct refusal_case {
    const char* ini;
    const char* key; // named in the refusal
};

TEST(dosrun, keys_dosbox_cannot_honour_are_refused_by_name)
{
    // 4294967296 is 2 to the power of 32, one more than 32 bits can hold. The value of PROMPT
    // contains a pipe, which a DOS command line would take as redirection.
    static const refusal_case cases[] = {
        {"[machine]\nfiles = 30\n[drive C]\ndir = c\n", "files"},
        {"[drive C]\ndir = c\nwrite_protected = yes\n", "write_protected"},
        {"[drive C]\ndir = c\nimage = yes\nwrite_protected = yes\n", "write_protected"},
        {"[drive A]\ndir = c\nkind = floppy\nimage = yes\nfree = 1000\n[drive C]\ndir = c\n", "free"},
        {"[drive A]\ndir = c\nkind = floppy\nimage = yes\ncluster = 1024\n[drive C]\ndir = c\n", "cluster"},
        {"[drive C]\ndir = c\nfree = 4294967296\n", "free"},
        {"[drive C]\ndir = c\n[drive F]\ndir = c\nkind = network\nserver = ONE\n"
         "[drive G]\ndir = c\nkind = network\nserver = TWO\n",
         "server"},
        {"[environment]\nPROMPT = $p|$g\n[drive C]\ndir = c\n", "PROMPT"},
        {"[drive Z]\ndir = c\n", "drive Z"},
        {"[drive C]\ndir = c\nimage = yes\n[drive D]\ndir = c\nimage = yes\n", "[drive D] image"},
        {"[machine]\ndrive = A\n[drive A]\nkind = floppy\npresent = no\n[drive C]\ndir = c\n", "drive"},
        {"[drive C]\ndir = c\nimage = yes\nfree = 40000000\n", "free, cluster"}, // beyond FAT16's clusters
        {"[machine]\ncpu = 286\n[drive C]\ndir = c\n", "cpu"},                   // DOSBox-X's processors, not 0.74's
        {"[machine]\ncpu = 8086\n[drive C]\ndir = c\n", "cpu"},
    };
    for (const refusal_case& c : cases) {
        machine m;
        m.describe(c.ini, {"c"});
        dosrun_test::result r = m.run("PROBE EXIT 0");
        EXPECT_EQ(r.code, 2) << c.ini;
        // The key is looked for anywhere in the message, so its wording may change as long as it
        // still names the key.
        EXPECT_NE(r.err.find(c.key), std::string::npos) << c.ini << r.err;
    }
}

TEST(dosrun, an_empty_diskette_drive_is_not_mounted)
{
    machine m;
    m.describe("[drive A]\nkind = floppy\npresent = no\n[drive C]\ndir = c\n", {"c"});
    dosrun_test::result r = m.run("dir A:\\");
    // Code 0 says only that the command ran. The missing listing header is what shows that there
    // is no drive A.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.find("Directory of A:"), std::string::npos) << r.out;
}

} // namespace
