// The host programs as people use them: build/bin/install (both editions)
// on a machine description with answers piped in, then pac check, show and
// rule on the catalog it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/sim_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs the built host tools through the shell and judges them by exit code, standard output and
// standard error. Many tests build an installed_machine, pipe answers into install so that a
// catalog appears under drive F, and then point pac at that directory, some after damaging or
// adding files. run merges the two output streams unless told otherwise, while run_split keeps
// them apart through a scratch file. install finds its machine through an environment variable
// that env() puts in front of the command, so the pieces of a command line have to be joined in
// that order.
struct command_result {
    int code;
    std::string out;
};

// The command's standard output (and its standard error when merged).
command_result run(const std::string& cmd, bool merge_errors = true)
{
    command_result r{-1, {}};
    // The redirection is appended to the text, so in a pipeline it applies to the last command,
    // the program under test, and not to the printf that feeds it.
    FILE* p = popen((merge_errors ? cmd + " 2>&1" : cmd).c_str(), "r");
    char buf[4096];
    size_t n;
    // The output is read to its end before pclose, so a program that fills the pipe can finish
    // writing instead of blocking or being cut off.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    // pclose gives a wait status, not an exit code. For a pipeline it is the status of the last
    // command; a shell that did not exit normally gives -1.
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A command's standard output and standard error apart.
struct split_result {
    int code;
    std::string out;
    std::string err;
};

// Reads the file as raw bytes, line ends untouched. A file that cannot be opened gives an empty
// text.
std::string slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

split_result run_split(const std::string& cmd, const fs::path& scratch)
{
    // Each call overwrites this one file, so its text is read before returning. The scratch
    // directory must exist, and its path must hold no single quote, which would end the quoting
    // below.
    fs::path err = scratch / "stderr.txt";
    command_result r = run(cmd + " 2>'" + err.string() + "'", false);
    return {r.code, r.out, slurp(err)};
}

// A distribution diskette in A and drive F, a file server's volume or a
// plain fixed disk.
struct installed_machine {
    // Must stay declared before root: members are initialized in declaration order and root asks
    // scratch for its directory.
    test::sim_fixture scratch; // for its temporary directory
    fs::path root = scratch.root();

    explicit installed_machine(bool netware)
    {
        fs::create_directories(root / "a");
        // DATA\OLD gives the volume a nested directory, which pac show must list later.
        fs::create_directories(root / "f" / "DATA" / "OLD");
        fs::create_directories(root / "c");
        // Each stream is a temporary, closed at the end of its statement, so the content is on
        // disk before any program starts.
        std::ofstream(root / "a" / "INSTALL.EXE") << "VELMORA-PROGRAM install\r\n";
        std::ofstream(root / "a" / "AUTOEXEC.BAT") << "PATH A:\\\r\n";
        std::ofstream(root / "a" / "CONFIG.SYS") << "FILES=20\r\n";
        for (const char* f : {"ZOZOZUVU.EXE", "ZEM2DISK.EXE", "ZEM.EXE", "ZEMWATCH.EXE", "ZEMMENUS.EXE", "ZEM.HLP",
                              "ZEMWHAT.EXE", "ZEM2TAPE.EXE", "ZEMUTIL.EXE"})
            std::ofstream(root / "a" / f) << "VELMORA-STANDIN\r\n";
        // The dir entries are relative, and the programs resolve them to folders beside
        // machine.ini. The two kinds of machine differ only in drive F: a network volume with a
        // server name, or a fixed disk with a label.
        std::ofstream(root / "machine.ini") << "[machine]\ndrive = A\nclock = 1995-06-14 18:05:00\n"
                                               "[drive A]\ndir = a\nkind = floppy\nlabel = ZEMDIST\n"
                                               "[drive C]\ndir = c\n"
                                            << (netware ? "[drive F]\ndir = f\nkind = network\nserver = ONE\n"
                                                        : "[drive F]\ndir = f\nkind = fixed\nlabel = DATA\n");
    }

    // The assignment holds for the one command that follows it, so in a pipeline it belongs behind
    // the bar, directly before the program. The trailing space lets callers append the program's
    // path.
    std::string env() const { return "VELMORA_MACHINE=" + (root / "machine.ini").string() + " "; }
    // The directory exists only after install has run with F as the answer for the drive.
    std::string catalog() const { return (root / "f" / "ZEM").string(); }
};

TEST(install_and_pac, a_catalog_written_by_install_passes_the_checker_on_both_kinds_of_drive)
{
    struct row {
        bool netware;
        const char* program;
        const char* answers;
        const char* directories; // the line pac show opens the directory table with
    };
    // The doubled backslashes leave \n and \r for the shell's printf to turn into control
    // characters. The standalone edition is given a third answer, n.
    const row rows[] = {
        {true, INSTALL_BINARY, "f\\ndemo\\n", "directories (11):"},
        {false, INSTALL_STANDALONE_BINARY, "f\\ndemo\\nn\\n", "directories (6):"},
        {true, INSTALL_BINARY, "f\\rdemo", "directories (11):"}, // the last answer without its line end
    };
    for (const row& r : rows) {
        installed_machine m(r.netware);
        // The answers become printf's format string, so a percent sign in one would be read as a
        // conversion.
        command_result install = run("printf '" + std::string(r.answers) + "' | " + m.env() + r.program);
        ASSERT_EQ(install.code, 0) << install.out;
        std::string files;
        // Every name gets a leading space, so the list can be appended to the command as separate
        // arguments, and all eight files are checked in one call.
        for (const char* f : {"ASDB", "ASNX", "AVFC", "AVFH", "AVFS", "AVFT", "AVNX", "AVPA"})
            files += " " + m.catalog() + "/" + f + ".PAC";
        command_result check = run(PAC_BINARY " check" + files);
        EXPECT_EQ(check.code, 0) << check.out;
        command_result show = run(PAC_BINARY " show " + m.catalog());
        EXPECT_EQ(show.code, 0) << show.out;
        EXPECT_NE(show.out.find(r.directories), std::string::npos) << show.out;
        EXPECT_NE(show.out.find("\\DATA\\OLD"), std::string::npos) << show.out;
    }
}

TEST(install_and_pac, pac_rule_takes_a_path_with_or_without_its_drive)
{
    installed_machine m(true);
    ASSERT_EQ(run("printf 'f\\ndemo\\n' | " + m.env() + INSTALL_BINARY).code, 0);
    // The single quotes keep the shell from eating the backslashes of the DOS path.
    command_result with_drive = run(PAC_BINARY " rule " + m.catalog() + " 'F:\\ZEM\\X.EXE'");
    command_result without = run(PAC_BINARY " rule " + m.catalog() + " 'ZEM\\X.EXE'");
    EXPECT_EQ(with_drive.code, 0) << with_drive.out;
    EXPECT_NE(with_drive.out.find("*.EXE"), std::string::npos) << with_drive.out;
    EXPECT_NE(with_drive.out.find("found by pattern"), std::string::npos) << with_drive.out;
    // Comparing the whole output shows that both spellings lead to the same looked-up path and the
    // same rule, even though the second lacks the leading backslash too.
    EXPECT_EQ(without.out, with_drive.out);
}

TEST(install_and_pac, pac_rule_reads_a_path_without_regard_to_case)
{
    installed_machine m(true);
    ASSERT_EQ(run("printf 'f\\ndemo\\n' | " + m.env() + INSTALL_BINARY).code, 0);
    struct row {
        const char* upper;
        const char* mixed;
        // Looked for in the upper-case answer only; the mixed-case answer must then equal that one
        // in full.
        const char* found; // a line the answer holds
    };
    const row rows[] = {
        {"F:\\ZEM\\X.EXE", "f:\\zem\\x.exe", "*.EXE"},
        {"\\ZEM\\X.EXE", "\\Zem\\X.Exe", "*.EXE"},
        {"\\COMMAND.COM", "\\command.com", "found by name"},
    };
    for (const row& r : rows) {
        command_result upper = run(PAC_BINARY " rule " + m.catalog() + " '" + r.upper + "'");
        command_result mixed = run(PAC_BINARY " rule " + m.catalog() + " '" + r.mixed + "'");
        EXPECT_EQ(upper.code, 0) << upper.out;
        EXPECT_NE(upper.out.find(r.found), std::string::npos) << upper.out;
        EXPECT_EQ(mixed.code, upper.code) << r.mixed;
        // The whole text must match, so the case typed by the user may not show through in the
        // answer either.
        EXPECT_EQ(mixed.out, upper.out) << r.mixed;
    }
}

TEST(install_and_pac, unusable_arguments_end_pac_with_exit_code_2)
{
    test::sim_fixture scratch;
    std::string file = (scratch.root() / "NONE.PAC").string();
    // 4294967814 is 2^32 + 518: cut to 32 bits it would pass as the harmless count 518, so the
    // number has to be refused before it is narrowed. 12x likewise must not be read as 12.
    const std::string rows[] = {
        "check",
        "check --handed-out",
        "check --handed-out 0 " + file,
        "check --handed-out 12x " + file,
        "check --handed-out 4294967814 " + file, // does not fit a record position
        "check --bogus " + file,
        "dump",
        "dump " + file + " " + file,
        "frobnicate",
    };
    // Standard input is empty, so a command that wrongly starts reading it meets the end at once
    // instead of hanging the test.
    for (const std::string& args : rows)
        EXPECT_EQ(run(std::string(PAC_BINARY) + " " + args + " </dev/null").code, 2) << args;
}

TEST(install_and_pac, pac_check_and_dump_refuse_a_directory_given_as_a_file)
{
    test::sim_fixture scratch;
    fs::create_directories(scratch.root() / "FOLDER");
    struct row {
        const char* subcommand;
        int code;
        const char* out; // what the answer holds
    };
    // On Linux a directory can be opened for reading and fails only at the first read, so opening
    // alone does not reveal it. check reports this as a finding about the file and ends with 1,
    // while dump has nothing to show and ends with 2.
    const row rows[] = {
        {"check", 1, "FOLDER: offset 0: cannot be read"},
        {"dump", 2, "cannot read"},
    };
    for (const row& r : rows) {
        command_result c =
            run(std::string(PAC_BINARY) + " " + r.subcommand + " " + (scratch.root() / "FOLDER").string());
        EXPECT_EQ(c.code, r.code) << r.subcommand << "\n" << c.out;
        EXPECT_NE(c.out.find(r.out), std::string::npos) << r.subcommand << "\n" << c.out;
    }
}

TEST(install_and_pac, a_bare_install_refuses_without_a_machine_and_says_its_drives_when_it_runs)
{
    for (const char* program : {INSTALL_BINARY, INSTALL_STANDALONE_BINARY}) {
        // Compared as text, because equal string literals need not share one address.
        const bool netware = std::string(program) == INSTALL_BINARY;
        installed_machine m(netware);
        fs::path bare = m.root / "bare";
        fs::create_directories(bare);
        // env -u removes a machine description inherited from the environment of the test run,
        // which would otherwise keep the program from refusing.
        const std::string in_bare = "cd '" + bare.string() + "' && env -u VELMORA_MACHINE ";
        split_result refused = run_split(in_bare + program + " </dev/null", m.root);
        EXPECT_EQ(refused.code, 2) << program;
        EXPECT_EQ(refused.out, "") << program;
        EXPECT_NE(refused.err.find("VELMORA_MACHINE"), std::string::npos) << refused.err;
        // One line end means one line: the refusal must not be followed by a usage text.
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
        // A refused run must not leave anything in the directory it was started from.
        EXPECT_TRUE(fs::is_empty(bare)) << program;

        // --here: the current directory is drive C, and the drive line says so.
        split_result here = run_split(in_bare + program + " --here </dev/null", m.root);
        // rfind with position 0 tests only the beginning of the text. What follows is left open,
        // and so is the exit code, because the input ends before any question is answered. The
        // expected path has its symbolic links resolved.
        EXPECT_EQ(here.err.rfind("drive C: " + fs::canonical(bare).string() + " (fixed)\n", 0), 0) << here.err;

        // With a description: one line a drive on standard error, by letter,
        // and standard output exactly the dialogue of a run without them.
        split_result described = run_split("printf 'f\\ndemo\\nn\\n' | " + m.env() + program, m.root);
        // Both editions get three answers here. The network edition needs only the first two, as
        // the other tests show, and still ends with 0.
        EXPECT_EQ(described.code, 0) << described.out << described.err;
        // The whole of standard error is compared, so any further message there fails the test as
        // well.
        EXPECT_EQ(described.err, "drive A: " + (m.root / "a").string() + " (floppy)\n" +
                                     "drive C: " + (m.root / "c").string() + " (fixed)\n" +
                                     "drive F: " + (m.root / "f").string() + (netware ? " (network)\n" : " (fixed)\n"));
        EXPECT_EQ(described.out.find("drive A: "), std::string::npos) << described.out;
    }
}

// Writes bytes into a file at offset.
void patch(const fs::path& file, std::streamoff offset, const std::vector<uint8_t>& bytes)
{
    // Opening for input and output together keeps the existing content; output alone would empty
    // the file first.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The key length of index member k made length, with the node geometry the
// engine derives for it (512-byte nodes), so that the engine still opens it.
void set_member_key_length(const fs::path& file, int member, uint16_t length, bool duplicates)
{
    // 498 bytes of a node are left for entries. A key of 40 bytes without duplicates takes 44 with
    // its 4 extra bytes, so both capacities are 498 / 44 = 11 and leaf_limit is 44 * 11 - 40 =
    // 444.
    uint16_t node_limit = 512 - 14;
    uint16_t node_capacity = static_cast<uint16_t>(node_limit / (length + 4));
    // With duplicates a leaf entry is counted by the key alone: for 64 bytes the leaf holds 498 /
    // 64 = 7 and leaf_limit is 6 * 64 = 384, while inner nodes still count 68 bytes an entry.
    uint16_t leaf_capacity = duplicates ? static_cast<uint16_t>(node_limit / length) : node_capacity;
    uint16_t leaf_limit = duplicates ? static_cast<uint16_t>((leaf_capacity - 1) * length)
                                     : static_cast<uint16_t>((length + 4) * leaf_capacity - length);
    // The five words are laid out in header order, low byte first, whatever the host's byte order.
    std::vector<uint8_t> words;
    for (uint16_t w : {leaf_limit, node_limit, leaf_capacity, node_capacity, length})
        words.insert(words.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
    // Each member has a 64-byte header slot, and the words fill its bytes 50 to 59. For member 2
    // the write starts at 128 + 50 = 178.
    patch(file, 64 * member + 50, words);
}

// Headers the engine opens whose lengths or counts are not the catalog's,
// and files cut short: pac show and pac rule end with the catalog's ERROR
// and exit code 5, and nothing else (no sanitizer report: no buffer sized by
// the layout receives more, and the fatal end leaves nothing allocated).
TEST(install_and_pac, show_and_rule_end_with_the_integrity_error_on_a_damaged_catalog)
{
    struct row {
        const char* damage;
        std::function<void(const fs::path&)> apply; // on the catalog directory
    };
    // The record length is a 16-bit word at offset 4, low byte first. Setting its high byte to 4
    // turns 36 into 4 * 256 + 36 = 1060; setting its low byte to 0x23 gives 35.
    const row rows[] = {
        {"AVFC record length 36 made 1060", [](const fs::path& z) { patch(z / "AVFC.PAC", 5, {0x04}); }},
        {"AVFC record length 36 made 35", [](const fs::path& z) { patch(z / "AVFC.PAC", 4, {0x23}); }},
        {"key 19 of 20 bytes made 64", [](const fs::path& z) { set_member_key_length(z / "AVNX.PAC", 2, 64, true); }},
        {"key 18 of 16 bytes made 40", [](const fs::path& z) { set_member_key_length(z / "AVNX.PAC", 1, 40, false); }},
        {"key 18 with duplicates",
         [](const fs::path& z) {
             // The duplicates flag and the node geometry have to change together. The key length
             // stays 16, but the leaf capacity goes from 498 / 20 = 24 to 498 / 16 = 31.
             patch(z / "AVNX.PAC", 64 + 18, {1});
             set_member_key_length(z / "AVNX.PAC", 1, 16, true);
         }},
        {"ASNX member count 9 made 8", [](const fs::path& z) { patch(z / "ASNX.PAC", 60, {8}); }},
        {"AVFC cut to 100 bytes", [](const fs::path& z) { fs::resize_file(z / "AVFC.PAC", 100); }},
        {"AVNX cut to 1100 bytes", [](const fs::path& z) { fs::resize_file(z / "AVNX.PAC", 1100); }},
        {"AVNX cut to 2100 bytes", [](const fs::path& z) { fs::resize_file(z / "AVNX.PAC", 2100); }},
        {"AVPA cut to 100 bytes", [](const fs::path& z) { fs::resize_file(z / "AVPA.PAC", 100); }},
    };
    // One installation serves every row, since damage is done to a copy and never to this catalog.
    installed_machine m(true);
    ASSERT_EQ(run("printf 'f\\ndemo\\n' | " + m.env() + INSTALL_BINARY).code, 0);
    fs::path damaged = m.root / "damaged";
    for (const row& r : rows) {
        // The old copy has to go first: fs::copy fails on files that already exist, and damage
        // from the row before would mix with this one.
        fs::remove_all(damaged);
        fs::copy(m.catalog(), damaged);
        r.apply(damaged);
        // Both commands meet the same damage, although rule is asked for a single path and show
        // for the whole catalog.
        for (const std::string& args : {"show " + damaged.string(), "rule " + damaged.string() + " 'F:\\ZEM\\X.EXE'"}) {
            command_result c = run(std::string(PAC_BINARY) + " " + args);
            EXPECT_EQ(c.code, 5) << r.damage << ": pac " << args << "\n" << c.out;
            EXPECT_NE(c.out.find("ERROR: Catalog integrity error. Use ZOZOZUVU to recover!"), std::string::npos)
                << r.damage << ": pac " << args << "\n"
                << c.out;
            // run merges standard error into out, which is where a sanitizer writes its report.
            EXPECT_EQ(c.out.find("Sanitizer"), std::string::npos) << r.damage << ": pac " << args << "\n" << c.out;
        }
    }
}

// ---- the tools as a newcomer meets them -------------------------------------

// A JSON text is well formed (objects, arrays, texts, numbers, literals).
struct json_reader {
    // Only a reference is held, so the text must outlive the reader. at is the next character to
    // read, and each method that succeeds leaves it just behind what it accepted.
    const std::string& t;
    size_t at = 0;
    void blank()
    {
        while (at < t.size() && std::isspace(static_cast<unsigned char>(t[at])))
            at++;
    }
    // Expects at on the opening quote. A backslash skips the character after it, so an escaped
    // quote does not end the text; which escapes are used is not checked. A raw control character
    // or a missing closing quote gives false.
    bool text()
    {
        for (at++; at < t.size() && t[at] != '"'; at++)
            if (t[at] == '\\')
                at++;
            else if (static_cast<unsigned char>(t[at]) < 0x20)
                return false;
        return at++ < t.size();
    }
    // Reads one value and calls itself for the members of objects and arrays, so nesting is
    // limited only by the stack. After false, the position has no meaning.
    bool value()
    {
        blank();
        if (at >= t.size())
            return false;
        char c = t[at];
        if (c == '"')
            return text();
        if (c == '{' || c == '[') {
            char end = c == '{' ? '}' : ']';
            at++;
            blank();
            // An empty object or array is accepted only here. The returned position is above zero
            // and so counts as true.
            if (at < t.size() && t[at] == end)
                return ++at;
            for (;;) {
                if (c == '{') {
                    blank();
                    // In an object each member must start with a quoted key and a colon; behind
                    // them the loop treats objects and arrays alike.
                    if (at >= t.size() || t[at] != '"' || !text())
                        return false;
                    blank();
                    if (at >= t.size() || t[at++] != ':')
                        return false;
                }
                if (!value())
                    return false;
                blank();
                // A comma demands another member, so [1,] fails: value() finds the closing
                // bracket, which starts no value.
                if (at < t.size() && t[at] == ',') {
                    at++;
                    continue;
                }
                // Without a comma only the bracket that matches the opening one will do, so [1} is
                // refused.
                return at < t.size() && t[at++] == end;
            }
        }
        for (const char* word : {"true", "false", "null"})
            if (t.compare(at, std::strlen(word), word) == 0)
                return (at += std::strlen(word)), true;
        // A number is taken as any run of these characters, without regard to their order. An
        // empty run means that no value starts here.
        size_t from = at;
        while (at < t.size() && (std::isdigit(static_cast<unsigned char>(t[at])) || std::strchr("+-.eE", t[at])))
            at++;
        return at > from;
    }
};

bool well_formed_json(const std::string& text)
{
    json_reader r{text};
    if (!r.value())
        return false;
    // Only blanks may follow the value, so two objects in a row or a stray message behind the JSON
    // give false.
    r.blank();
    return r.at == text.size();
}

// Every host program answers -h and --help with its usage on standard
// output and exit code 0, and a wrong command line with one line and the
// usage on standard error and exit code 2.
TEST(install_and_pac, every_host_program_answers_help_and_refuses_a_wrong_command_line)
{
    test::sim_fixture scratch;
    const std::string pac = PAC_BINARY;
    struct row {
        std::string program; // with its subcommand
        std::string wrong;   // a wrong command line after it
    };
    // An empty second text means that the program without arguments is itself the wrong command
    // line, as for stat and show, which need a path.
    const row rows[] = {
        {pac, "frobnicate"},
        {pac + " check", "--bogus x"},
        {pac + " dump", "a b"},
        {pac + " stat", ""},
        {pac + " shell", "--bogus"},
        {pac + " show", ""},
        {pac + " rule", "x"},
        {pac + " touched", "x"},
        {pac + " error", "x"},
        {PCSIM_BINARY, "--bogus"},
        {INSTALL_BINARY, "--bogus"},
        {INSTALL_STANDALONE_BINARY, "x"},
        {BENCH_ENGINE_BINARY, "abc"},
        {BENCH_CATALOG_BINARY, "12 sideways"},
        {DOSRUN_BINARY, "--bogus X"},
        {MZWRITE_BINARY, "--bogus a b"},
        {MZWRITE_BINARY, "a"},
        {REPLAY_LOG_BINARY, "--bogus"},
        {REPLAY_LOG_BINARY, "log x whole F=f"},
        {REPLAY_LOG_BINARY, "log 3 whole F"},
        {BENCH_INSTALL_DOS_BINARY, "--bogus"},
        {BENCH_ENGINE_BINARY, "--bogus"},
        {BENCH_CATALOG_BINARY, "--bogus"},
        {FUZZ_ENGINE_REPLAY_BINARY, "--bogus"},
        {FUZZ_CATALOG_REPLAY_BINARY, "--bogus"},
        {FUZZ_MONITOR_NAMES_REPLAY_BINARY, "--bogus"},
        {FUZZ_MACHINE_REPLAY_BINARY, "--bogus"},
        {FATIMAGE_BINARY, "only-a-folder"},
    };
    for (const row& r : rows) {
        for (const char* help : {" -h", " --help"}) {
            split_result h = run_split(r.program + help + " </dev/null", scratch.root());
            EXPECT_EQ(h.code, 0) << r.program << help;
            // The usage must open the output, while after a wrong command line it may follow the
            // line that names the mistake.
            EXPECT_EQ(h.out.rfind("usage: ", 0), 0u) << r.program << help << "\n" << h.out;
            EXPECT_EQ(h.err, "") << r.program << help;
        }
        split_result w = run_split(r.program + " " + r.wrong + " </dev/null", scratch.root());
        EXPECT_EQ(w.code, 2) << r.program << " " << r.wrong;
        EXPECT_EQ(w.out, "") << r.program << " " << r.wrong;
        EXPECT_NE(w.err.find("usage: "), std::string::npos) << r.program << " " << r.wrong << "\n" << w.err;
    }
    // The help of pac itself must also name the options of its subcommands.
    split_result all = run_split(pac + " --help", scratch.root());
    for (const char* option : {"--after-fault", "--handed-out", "--json", "--dot", "--names"})
        EXPECT_NE(all.out.find(option), std::string::npos) << option;
}

TEST(install_and_pac, pac_error_names_a_number_in_every_table_that_holds_it)
{
    struct row {
        const char* n;
        int code;
        const char* out;
    };
    // 2 stands in two tables and gets a line from each. 0x9A is read as hexadecimal, 9 * 16 + 10 =
    // 154, and answered in decimal. A number found nowhere ends with 1, which keeps it apart from
    // the 2 of a wrong command line.
    const row rows[] = {
        {"2", 0, "engine 2: key already present\ndos 2: file not found\n"},
        {"240", 0, "fatal 240: damaged node or tree\n"},
        {"80", 0, "dos 80: file exists\n"},
        {"0x9A", 0, "engine 154: record holds no data\n"},
        {"999", 1, "no table holds 999\n"},
    };
    for (const row& r : rows) {
        command_result c = run(std::string(PAC_BINARY) + " error " + r.n);
        EXPECT_EQ(c.code, r.code) << r.n;
        EXPECT_EQ(c.out, r.out) << r.n;
    }
}

// The touch bitmap with the four bits of \DIR\FILE.TXT set (3293, 3083,
// 2915, 2705), as a monitor writes it.
void write_touch_file(const fs::path& file, size_t size = 4096)
{
    // Bit n lies in byte n / 8 under the mask 1 << (n % 8): 3293 is bit 5 of byte 411, since 411 *
    // 8 = 3288. The lowest of the four bytes is 338, so a file of 100 bytes gets no bit at all.
    std::string bits(size, '\0');
    for (int n : {3293, 3083, 2915, 2705})
        if (static_cast<size_t>(n / 8) < size)
            bits[n / 8] = static_cast<char>(bits[n / 8] | (1 << (n % 8)));
    std::ofstream(file, std::ios::binary) << bits;
}

TEST(install_and_pac, the_touch_file_is_checked_decoded_and_asked)
{
    installed_machine m(true);
    ASSERT_EQ(run("printf 'f\\ndemo\\n' | " + m.env() + INSTALL_BINARY).code, 0);
    // cat carries its own leading space, so it can be appended directly as an argument.
    const std::string pac = PAC_BINARY, cat = " " + m.catalog();
    // Must run before the touch file is written. A missing file ends with 2, so it cannot be
    // mistaken for the 1 of a path that was not touched.
    EXPECT_EQ(run(pac + " touched" + cat + " '\\DIR\\FILE.TXT'").code, 2) << "no ASFT.PAC yet";
    write_touch_file(fs::path(m.catalog()) / "ASFT.PAC");
    struct row {
        const char* path;
        int code;
        const char* out;
    };
    // The first three rows spell one path with and without drive, leading separator and upper
    // case, so all must reach the same four bits. The last drops one letter and must miss at least
    // one of them.
    const row rows[] = {
        {"'\\DIR\\FILE.TXT'", 0, "touched\n"},
        {"'f:/dir/file.txt'", 0, "touched\n"},
        {"DIR/File.Txt", 0, "touched\n"},
        {"'\\DIR\\FILE.TX'", 1, "not touched\n"},
    };
    for (const row& r : rows) {
        command_result c = run(pac + " touched" + cat + " " + r.path);
        EXPECT_EQ(c.code, r.code) << r.path;
        EXPECT_EQ(c.out, r.out) << r.path;
    }
    std::string all;
    for (const char* f : {"ASDB", "ASNX", "AVFC", "AVFH", "AVFS", "AVFT", "AVNX", "AVPA", "ASFT"})
        all += cat + "/" + f + ".PAC";
    command_result check = run(pac + " check" + all);
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_NE(check.out.find("ASFT.PAC: sound"), std::string::npos) << check.out;
    command_result show = run(pac + " show" + cat);
    EXPECT_EQ(show.code, 0) << show.out;
    // 4096 bytes hold 4096 * 8 = 32768 bits, and the four set ones are those written above.
    EXPECT_NE(show.out.find("touch file ASFT.PAC: 4096 bytes, 4 of 32768 bits set"), std::string::npos) << show.out;
    // Replaces the sound file with a short one, so this has to come after the checks that need the
    // full bitmap.
    write_touch_file(fs::path(m.catalog()) / "ASFT.PAC", 100);
    check = run(pac + " check" + cat + "/ASFT.PAC");
    EXPECT_EQ(check.code, 1) << check.out;
    EXPECT_NE(check.out.find("touch bitmap of 100 bytes, expected 4096 or more"), std::string::npos) << check.out;
}

TEST(install_and_pac, json_of_show_dump_and_check_is_well_formed_and_keyed)
{
    installed_machine m(true);
    ASSERT_EQ(run("printf 'f\\ndemo\\n' | " + m.env() + INSTALL_BINARY).code, 0);
    write_touch_file(fs::path(m.catalog()) / "ASFT.PAC");
    const std::string pac = PAC_BINARY, cat = m.catalog();
    struct row {
        std::string args;
        std::vector<std::string> keys; // each "\"KEY\":" the object holds
    };
    // cat has no leading space in this test, so the arguments supply it themselves.
    const row rows[] = {
        {"show --json " + cat, {"configuration", "volume", "directories", "rules", "touch", "fields", "meaning"}},
        {"dump --json " + cat + "/AVNX.PAC", {"headers", "trees", "levels", "entries"}},
        {"dump --json " + cat + "/ASDB.PAC", {"headers", "areas", "trees"}},
        {"dump --json " + cat + "/AVFC.PAC", {"headers", "records", "state"}},
        {"check --json " + cat + "/AVNX.PAC " + cat + "/ASFT.PAC", {"files", "sound", "findings"}},
    };
    for (const row& r : rows) {
        // Standard error stays out of the text, because a message mixed into it would break the
        // JSON.
        command_result c = run(pac + " " + r.args, false);
        EXPECT_EQ(c.code, 0) << r.args;
        EXPECT_TRUE(well_formed_json(c.out)) << r.args << "\n" << c.out;
        // The key is looked for with its quotes and the colon directly behind, at any depth of the
        // object.
        for (const std::string& k : r.keys)
            EXPECT_NE(c.out.find("\"" + k + "\":"), std::string::npos) << r.args << ": " << k;
    }
}

// An index of 600 keys of 16 bytes: three levels of 512-byte nodes.
TEST(install_and_pac, stat_measures_every_tree_and_dot_draws_it)
{
    test::sim_fixture scratch;
    // The script makes an index whose member 0 has 16-byte keys, then adds a member 1 with 4-byte
    // keys that never receives one. C:\T.IDX lands in the scratch directory because the shell is
    // started there without a machine description.
    std::string script = "init_engine 10 32 4\ncreate_index_file 0 C:\\T.IDX 16 0 0 1 1024 0\n"
                         "create_index_member 0 4 0 0 1\n";
    for (int i = 1; i <= 600; i++) {
        char key[80];
        // 32 hexadecimal digits make the 16 bytes of a key. The factor spreads the values apart
        // and keeps them distinct and rising: the first is 7919, the last 600 * 7919 = 4751400,
        // well within an int.
        std::snprintf(key, sizeof key, "add_key 0 x%032x %d 0\n", i * 7919, i);
        script += key;
    }
    script += "close_file 0 0\n";
    std::ofstream(scratch.root() / "ops.txt") << script;
    ASSERT_EQ(
        run("cd '" + scratch.root().string() + "' && env -u VELMORA_MACHINE " PAC_BINARY " shell <ops.txt >/dev/null")
            .code,
        0);
    const std::string file = (scratch.root() / "T.IDX").string();
    command_result stat = run(std::string(PAC_BINARY) + " stat " + file);
    EXPECT_EQ(stat.code, 0) << stat.out;
    // The top level of the three holds a single node, the root, so the node counts start with 1.
    EXPECT_NE(stat.out.find("member 0 (key length 16): depth 3, nodes 1/"), std::string::npos) << stat.out;
    EXPECT_NE(stat.out.find(", keys 600\n"), std::string::npos) << stat.out;
    // A member without keys has no root yet and therefore depth 0.
    EXPECT_NE(stat.out.find("member 1 (key length 4): depth 0"), std::string::npos) << stat.out;
    // The last argument picks the member to draw, which is why no cluster for member 1 may appear.
    command_result dot = run(std::string(PAC_BINARY) + " dump --dot " + file + " 0", false);
    EXPECT_EQ(dot.code, 0);
    EXPECT_EQ(dot.out.rfind("digraph ", 0), 0u) << dot.out;
    EXPECT_NE(dot.out.find(":e1 -> m0_"), std::string::npos) << "an inner node's edge to its child";
    EXPECT_NE(dot.out.find("style=dashed"), std::string::npos) << "a right link";
    EXPECT_EQ(dot.out.find("cluster_1"), std::string::npos) << "member 0 only";
    // The file has members 0 and 1 only, so 5 is a wrong argument and not damage in the file.
    EXPECT_EQ(run(std::string(PAC_BINARY) + " dump --dot " + file + " 5").code, 2) << "no member 5";
}

// pac rule takes the path as DOS does (/ or \, any case), refuses another
// drive and a name a shell made of a path by eating its backslashes, and says
// which path it looked up.
TEST(install_and_pac, pac_rule_takes_a_host_style_path_and_refuses_a_wrong_one)
{
    installed_machine m(true);
    ASSERT_EQ(run("printf 'f\\ndemo\\n' | " + m.env() + INSTALL_BINARY).code, 0);
    struct row {
        std::string path;
        int code;
        const char* holds;
    };
    // The third row is a real path on the host; the part that is drive F's directory gives way to
    // F:. In the fifth, the shell has made F:\ZEM\ZEMWATCH.EXE into one name whose 11 characters
    // before the dot exceed the 8 DOS allows, so it is refused instead of being looked up.
    const row rows[] = {
        {"/ZEM/ASDB.PAC", 0, "looked up F:\\ZEM\\ASDB.PAC\n"},
        {"f:/zem/asdb.pac", 0, "AS*.PAC, specificity 5"},
        {(m.root / "f" / "ZEM" / "ZEM.EXE").string(), 0, "looked up F:\\ZEM\\ZEM.EXE\n"},
        {"C:\\ZEM\\ASDB.PAC", 2, "C: is not the catalog's drive, F:"},
        {"F:ZEMZEMWATCH.EXE", 2, "ZEMZEMWATCH.EXE is not a DOS name"},
        {"/", 2, "names a directory"},
    };
    for (const row& r : rows) {
        // Quoted for the shell, so each path reaches pac exactly as the row spells it.
        command_result c = run(std::string(PAC_BINARY) + " rule " + m.catalog() + " '" + r.path + "'");
        EXPECT_EQ(c.code, r.code) << r.path << "\n" << c.out;
        EXPECT_NE(c.out.find(r.holds), std::string::npos) << r.path << "\n" << c.out;
    }
}

} // namespace
