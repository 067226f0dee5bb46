// The machine description: what a description sets, and the one-line
// refusal (file, line, key) of a description that cannot stand.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim/machine/machine.h"
#include "tests/sim/sim_test_util.h"
#include "tests/support/sim_fixture.h"

namespace {

using simtest::fs::path;

// One description that must be refused. The text is a whole ini file, the line counts physical
// lines from 1 with comment lines included, and the key is what the message must name: a key, a
// section header, or the offending word itself.
struct bad_case {
    const char* text;
    int line;
    const char* key;
};

const bad_case bad_cases[] = {
    {"[machine]\nspeed = 3\n", 2, "speed"},
    {"[printer]\n", 1, "[printer]"},
    {"[drive 1]\n", 1, "[drive 1]"},
    {"drive = C\n", 1, "drive"},
    {"just text\n", 1, "just text"},
    {"[drive C]\ndir = nowhere\n", 2, "dir"},
    {"[drive C]\ndir =\n", 2, "dir"}, // no directory named, not the description's own
    {"[drive A]\nkind = floppy\ndir = ; none\n", 3, "dir"},
    {"; a comment\n[drive C]\nkind = fixed\n", 2, "dir"},
    {"[drive C]\ndir = c\ndir = c\n", 3, "dir"},
    {"[machine]\ndrive = F\n[drive C]\ndir = c\n", 2, "drive"},
    {"[machine]\ndrive = CC\n", 2, "drive"},
    {"[drive C]\ndir = c\ncwd = \\NODIR\n", 3, "cwd"},
    {"[drive A]\ndir = c\nkind = floppy\nlabel = TWELVECHARSX\n", 4, "label"},
    {"[drive C]\ndir = c\nserver = ONE\n", 3, "server"},
    {"[drive C]\ndir = c\nvolume = VOL1\n", 3, "volume"},
    {"[drive C]\ndir = c\npresent = no\n", 3, "present"},
    {"[drive C]\ndir = c\nkind = disk\n", 3, "kind"},
    {"[drive C]\ndir = c\nwrite_protected = maybe\n", 3, "write_protected"},
    {"[drive C]\ndir = c\ncluster = 1000\n", 3, "cluster"},
    {"[drive C]\ndir = c\nfree = lots\n", 3, "free"},
    {"[machine]\nclock = 1995-02-30 10:00:00\n[drive C]\ndir = c\n", 2, "clock"},
    {"[machine]\nclock = 1995-06-14\n", 2, "clock"},
    {"[machine]\nfiles = many\n", 2, "files"},
    {"[machine]\nfiles = 3\n", 2, "files"},
    {"[machine]\ncpu = z80\n", 2, "cpu"},
    {"[environment]\nPATH = C:\\\npath = D:\\\n", 3, "path"},
    {"[drive C]\ndir = c\n[drive C]\ndir = c\n", 3, "[drive C]"},
    {"[machine]\nwrite_log =\n", 2, "write_log"},
    {"[faults]\n3Fh 1\n", 2, "3Fh 1"},
    {"[faults]\n3Fh 1 once now\n", 2, "3Fh 1 once now"},
    {"[faults]\n3F 1 once\n", 2, "3F"},
    {"[faults]\n100h 1 once\n", 2, "100h"},
    {"[faults]\nxyh 1 once\n", 2, "xyh"},
    {"[faults]\n3Fh 0 once\n", 2, "0"},
    {"[faults]\n3Fh -1 once\n", 2, "-1"},
    {"[faults]\n3Fh 99999999999 once\n", 2, "99999999999"},
    {"[faults]\n3Fh 1 twice\n", 2, "twice"},
    {"[faults]\n3Fh 1 short\n", 2, "short"},
    {"[faults]\n3Fh 1 once\n[faults]\n", 3, "[faults]"},
};

// Loads each case from the same ini path and compares only the start of the error, so the wording
// after the key is free to change while the file, line and key are fixed.
TEST(machine_description, refusal_names_file_line_and_key)
{
    simtest::temp_dir dir;
    dir.sub("c");
    path ini = dir.path() / "machine.ini";
    for (const bad_case& c : bad_cases) {
        simtest::write_host(ini, c.text);
        // Built anew for each case, so that nothing an earlier description set or reported can
        // carry over into this one.
        sim::machine_desc m;
        std::string error;
        EXPECT_FALSE(sim::load_machine(ini.string(), &m, &error)) << c.text;
        // For the first case this is the ini path followed by ":2: speed: ". The closing colon and
        // space keep a longer key that merely begins the same from matching.
        std::string prefix = ini.string() + ":" + std::to_string(c.line) + ": " + c.key + ": ";
        EXPECT_EQ(prefix, error.substr(0, prefix.size())) << c.text;
        EXPECT_EQ(std::string::npos, error.find('\n')) << c.text;
    }
}

// Loads one description that uses upper and lower case, both comment signs and trailing comments,
// then checks the fields it gives.
TEST(machine_description, every_key_and_comments)
{
    simtest::temp_dir dir;
    // The directory is upper case on the host while the description says "cwd = sub", so the
    // lookup must ignore case and give back the DOS form \SUB.
    dir.sub("floppy/SUB");
    dir.sub("net");
    path ini = dir.path() / "machine.ini";
    simtest::write_host(ini, "; the machine\n"
                             "# another comment\n"
                             "[machine]\n"
                             "drive = f              ; current drive\n"
                             "clock = 1995-06-14 18:05:00\n"
                             "files = 30\n"
                             "cpu = 286\n"
                             "write_log = logs/writes.log\n"
                             "[environment]\n"
                             "PATH = C:\\DOS;F:\n"
                             "TZ = EST5EDT ; zone\n"
                             "[drive A]\n"
                             "dir = floppy\n"
                             "kind = floppy\n"
                             "present = yes\n"
                             "write_protected = yes\n"
                             "label = zemdist\n"
                             "cwd = sub\n"
                             "free = 1457664\n"
                             "cluster = 1024\n"
                             "[drive F]\n"
                             "dir = net\n"
                             "kind = network\n"
                             "server = one\n"
                             "volume = sys\n"
                             "[faults]\n"
                             "3fh 12 once   ; the twelfth read\n"
                             "40H 3 short\n"
                             "4Eh 1 always\n");
    sim::machine_desc m;
    std::string error;
    ASSERT_TRUE(sim::load_machine(ini.string(), &m, &error)) << error;
    EXPECT_EQ('F', m.drive);
    // The clock is optional; an empty fallback makes a missing one fail the comparison instead of
    // throwing.
    EXPECT_EQ("1995-06-14 18:05:00", m.clock.value_or(""));
    EXPECT_EQ(30, m.files);
    EXPECT_EQ("286", m.cpu);
    using env = std::vector<std::pair<std::string, std::string>>;
    // A semicolon starts a comment after a blank but not inside a word: "C:\DOS;F:" stays whole,
    // while "EST5EDT ; zone" is cut to "EST5EDT". The variables also keep the order in which they
    // are written.
    EXPECT_EQ((env{{"PATH", "C:\\DOS;F:"}, {"TZ", "EST5EDT"}}), m.environment);
    const sim::drive_desc& a = m.drives.at('A');
    // The loader gives the directory as an absolute path with symbolic links resolved, so the
    // expected value has to be made canonical too, or a temporary directory reached through a link
    // would not match.
    EXPECT_EQ(simtest::fs::canonical(dir.path() / "floppy").string(), a.dir);
    EXPECT_EQ(sim::drive_kind::floppy, a.kind);
    EXPECT_TRUE(a.present);
    EXPECT_TRUE(a.write_protected);
    // Labels are turned to upper case, as the server and volume names of drive F are below.
    EXPECT_EQ("ZEMDIST", a.label);
    EXPECT_EQ("\\SUB", a.cwd);
    EXPECT_EQ(1457664u, a.free.value_or(0));
    EXPECT_EQ(1024u, a.cluster);
    const sim::drive_desc& f = m.drives.at('F');
    EXPECT_EQ(sim::drive_kind::network, f.kind);
    EXPECT_EQ("ONE", f.server);
    EXPECT_EQ("SYS", f.volume);
    EXPECT_EQ("", f.label);
    // A relative log path counts from the ini file's directory. Nothing has created logs here, so
    // the path is normalised as text only; canonical would throw on a path that does not exist.
    EXPECT_EQ((dir.path() / "logs" / "writes.log").lexically_normal().string(), m.write_log);
    // Stops the test on a wrong count, because the lines below index the list directly.
    ASSERT_EQ(3u, m.faults.size());
    // Service numbers are hexadecimal, and both digits and suffix may be in either case: "3fh"
    // gives 0x3F and "40H" gives 0x40. The count after them is decimal.
    EXPECT_EQ(0x3F, m.faults[0].service);
    EXPECT_EQ(12u, m.faults[0].nth);
    EXPECT_EQ(sim::fault_mode::once, m.faults[0].mode);
    EXPECT_EQ(0x40, m.faults[1].service);
    // The word "short" becomes half_write. It is accepted here for service 40h, whereas the table
    // of refusals has it turned down for 3Fh.
    EXPECT_EQ(sim::fault_mode::half_write, m.faults[1].mode);
    EXPECT_EQ(0x4E, m.faults[2].service);
    EXPECT_EQ(sim::fault_mode::always, m.faults[2].mode);
}

// VELMORA_MACHINE's description is refused on standard error; the DOS
// environment is the description's alone, without the host's TZ.
TEST(machine_description, from_environment_and_nothing_of_the_host_leaks)
{
    simtest::temp_dir dir;
    dir.sub("c");
    path ini = dir.path() / "m.ini";
    simtest::write_host(ini, "[drive C]\ndir = c\nlabel = MUCHTOOLONGLABEL\n");
    setenv("VELMORA_MACHINE", ini.c_str(), 1);
    // Capturing has to begin before the call that prints, and GetCapturedStderr both ends it and
    // hands over the text.
    testing::internal::CaptureStderr();
    sim::machine_desc m;
    EXPECT_FALSE(sim::machine_from_environment(&m));
    std::string err = testing::internal::GetCapturedStderr();
    // The 11 added to the path's length is the length of ":3: label: ".
    EXPECT_EQ(ini.string() + ":3: label: ", err.substr(0, ini.string().size() + 11));

    // The variable still holds the same path, so rewriting the file is enough to change the
    // description.
    simtest::write_host(ini, "[environment]\nPATH = C:\\\n[drive C]\ndir = c\n");
    // Gives the host a TZ for certain, so that the failed lookup below proves the DOS environment
    // was not filled from the host's.
    setenv("TZ", "UTC0", 1);
    ASSERT_TRUE(sim::machine_from_environment(&m));
    // The process environment outlives this test, so the variable is removed before it can reach
    // code that runs later.
    unsetenv("VELMORA_MACHINE");
    test::sim_fixture f(m);
    char buf[64];
    EXPECT_FALSE(dos_getenv("TZ", buf, sizeof buf));
    ASSERT_TRUE(dos_getenv("PATH", buf, sizeof buf));
    EXPECT_STREQ("C:\\", buf);
}

} // namespace
