// The installer's runs on the simulated PC: each run of the dialogue from
// the banner to the exit code, with the files it leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

#include "tests/install/scenario.h"

namespace install_test {
namespace {

// The files a run adds to \ZEM by itself, in addition to the copied software. Tests compare whole
// directory listings against this list, so a catalog file added to or dropped from the installer
// must be changed here too.
const std::vector<std::string> catalog_files = {"ASDB.PAC", "ASNX.PAC", "AVFC.PAC", "AVFH.PAC",
                                                "AVFS.PAC", "AVFT.PAC", "AVNX.PAC", "AVPA.PAC"};

// Takes its argument by value so that a braced list or a pair of pointers can be passed directly.
// Listings from files_in are compared element by element, so an expected list must be in the same
// sorted order.
std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// The names passed in may be in any order, and an empty list gives just the catalog files. A name
// appended to the result afterwards breaks the order, so such a list has to be sorted again before
// it is compared.
std::vector<std::string> with_catalog(std::vector<std::string> names)
{
    names.insert(names.end(), catalog_files.begin(), catalog_files.end());
    std::sort(names.begin(), names.end());
    return names;
}

// The two pointers select the range constructor of the vector. The 9 is the length of
// distribution_names and recurs in the recovery diskette tests, so all these places have to change
// together.
std::vector<std::string> distribution() { return {distribution_names, distribution_names + 9}; }

// Each test gets a new scenario s with its own simulated PC and drives. Tests that loop over
// several cases build a further scenario per case, because a run leaves files and a changed
// current drive behind.
struct installer : ::testing::Test {
    static void SetUpTestSuite()
    {
        // The id probe-zozozuvu is the one that the test of the earlier record format writes into
        // its ZOZOZUVU.EXE; the two strings must match for the probe to be started.
        sim::register_program("probe-zozozuvu", "install_layer_probe.so", "zozozuvu", "ZOZOZUVU.EXE", 0x400);
    }
    scenario s;
    // The host directory that stands for F:\ZEM in the fixture's own scenario. Loops with a local
    // scenario m build the path from m.drive_dir instead.
    fs::path zem() { return s.drive_dir('F') / "ZEM"; }

    // A first installation from the diskette in A onto F, with archive ID abc.
    void install_once(scenario& m)
    {
        // desc.drive sets the drive for the first run. Once a run has been made, the tests move
        // the starting drive through pc().dos.current_drive, where 0 is A and 5 is F.
        m.desc.drive = 'A';
        m.lay_distribution(m.drive_dir('A'));
        sim::run_result r = m.run("install", {{"f\r"}, {"abc\r"}});
        // A failed ASSERT returns from this helper only, not from the test that called it; the
        // output is attached so the cause can be seen there.
        ASSERT_EQ(r.code, 0) << m.output();
        // Output accumulates over runs of one scenario. Emptying it lets the caller compare the
        // text of the second run alone.
        m.clear_output();
    }
};

TEST_F(installer, from_the_distribution_diskette_into_a_new_directory)
{
    s.desc.drive = 'A';
    s.lay_distribution(s.drive_dir('A'));
    sim::run_result r = s.run("install", {{"f\r"}, {"abc\r"}});
    EXPECT_EQ(r.end, sim::run_end::exited);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(s.output(),
              banner() + drive_question() + installing_all() + archive_question() + complete('F') + menu(true));
    EXPECT_EQ(files_in(zem()), with_catalog(distribution()));
    for (const char* n : distribution_names)
        EXPECT_EQ(read_file(zem() / n), read_file(s.drive_dir('A') / n)) << n;
}

TEST_F(installer, refused_drive_answers_ask_again)
{
    s.desc.drive = 'A';
    s.lay_distribution(s.drive_dir('A'));
    // The first four answers (A, a digit, an empty line, B) are refused and bring the question
    // back. ESC followed by Enter is the fifth: it ends the run with code 1 and no message, so
    // five questions stand against four refusals.
    sim::run_result r = s.run("install", {{"a\r"}, {"1\r"}, {"\r"}, {"b\r"}, {"\x1b\r"}});
    EXPECT_EQ(r.code, 1);
    std::string refused = "\nDrive letter must be C through Z\n";
    EXPECT_EQ(s.output(), banner() + drive_question() + refused + drive_question() + refused + drive_question() +
                              refused + drive_question() + refused + drive_question());
    EXPECT_FALSE(fs::exists(zem()));
}

TEST_F(installer, the_archive_id_is_asked_for_until_it_has_three_to_six_characters)
{
    s.desc.drive = 'A';
    s.lay_distribution(s.drive_dir('A'));
    sim::run_result r = s.run("install", {{"f\r"},
                                          {"ab\r"},            // too short: asked again silently
                                          {"abcdefg\r"},       // seven: asked again silently
                                          {"abcdefghijklm\r"}, // thirteen: the message
                                          {"\r"},              // empty: the message
                                          {"a b\r"},           // a space: the message
                                          {"a.b\r"}});
    EXPECT_EQ(r.code, 0);
    const std::string refused = "\n\nYou may only use A-Z, a-z, 0-9 and _$%-@{}~!# characters.";
    EXPECT_EQ(s.output(), banner() + drive_question() + installing_all() + archive_intro() + archive_prompt() +
                              archive_prompt() + archive_prompt() + refused + archive_prompt() + refused +
                              archive_prompt() + refused + archive_prompt() + creating() + complete('F') + menu(true));
    // Typed in lower case, stored in upper case.
    EXPECT_EQ(read_file(zem() / "ASDB.PAC").substr(518 + 222, 4), std::string("A.B\0", 4));
}

// Answer lines from a key file (INSTALL <KEYS.TXT): a line longer than its buffer is cut to it
// and the rest of the line dropped, a line feed ends a line as CR does (CR
// LF is one line end), and the last line needs no end. Each key file runs
// as the one it stands for, to the byte, or ends as told; none hangs.
TEST(installer_answer_lines, long_lines_line_feeds_and_a_last_line_without_its_end)
{
    const std::string a99(99, 'a'), a100(100, 'a');
    struct row {
        const char* what;
        std::string keys;
        std::string as_keys; // the run whose dialogue, echo included, it has ("" for none)
        int code;
    };
    const row rows[] = {
        {"ten characters for a drive answer of nine", "fxxxxxxxxx\rdemo\r", "fxxxxxxxx\rdemo\r", 0},
        {"thirty", "f" + std::string(29, 'x') + "\rdemo\r", "fxxxxxxxx\rdemo\r", 0},
        {"two thousand", "f" + std::string(1999, 'x') + "\rdemo\r", "fxxxxxxxx\rdemo\r", 0},
        {"an archive id of 100 characters", "f\r" + a100 + "\rdemo\r", "f\r" + a99 + "\rdemo\r", 0},
        {"line feeds", "f\ndemo\n", "f\rdemo\r", 0},
        {"CR LF", "f\r\ndemo\r\n", "f\rdemo\r", 0},
        {"the last line without its end", "f\rdemo", "", 0},
        {"ESC alone", "\x1b", "", 1},
        {"a refused answer as the last line", "f\rab", "", 1},
        {"backspaces", "g\bf\rdemx\bo\n", "", 0},
    };
    auto run = [](const std::string& keys, std::string* out) {
        scenario m;
        m.keys_from_file = true;
        m.desc.drive = 'A';
        m.lay_distribution(m.drive_dir('A'));
        sim::run_result r = m.run("install", {{keys}});
        *out = m.output();
        EXPECT_EQ(r.end, sim::run_end::exited) << "the run ended by the installer, not by the keys";
        return r.code;
    };
    for (const row& r : rows) {
        std::string out, want;
        EXPECT_EQ(run(r.keys, &out), r.code) << r.what << "\n" << out;
        if (r.as_keys.empty())
            continue;
        run(r.as_keys, &want);
        EXPECT_EQ(out, want) << r.what;
    }
    std::mt19937 rng(500);
    for (int i = 0; i < 20; i++) {
        std::string keys(500, '\0');
        for (char& c : keys)
            c = static_cast<char>(rng());
        std::string out;
        int code = run(keys, &out);
        EXPECT_TRUE(code == 0 || code == 1 || code == 5) << code << "\n" << out;
    }
}

TEST_F(installer, reinstall_from_the_diskette_keeps_a_sound_catalog)
{
    install_once(s);
    std::string before = read_file(zem() / "ASDB.PAC").substr(518, 272);
    ASSERT_EQ(s.pc().dos.current_drive, 5); // the first run left F current: started there, diskette in A
    sim::run_result r = s.run("install", {{" "}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(s.output(), banner() + reinstall_notice() + esc_prompt() + installing_all() + complete('F'));
    EXPECT_EQ(read_file(zem() / "ASDB.PAC").substr(518, 272), before);
    EXPECT_EQ(files_in(zem()), with_catalog(distribution()));
}

TEST_F(installer, reinstall_over_the_earlier_record_format_starts_the_recovery_program)
{
    s.desc.drive = 'A';
    s.lay_distribution(s.drive_dir('A'));
    write_file(s.drive_dir('A') / "ZOZOZUVU.EXE", "VELMORA-PROGRAM probe-zozozuvu\r\n");
    ASSERT_EQ(s.run("install", {{"f\r"}, {"abc\r"}}).code, 0) << s.output();
    s.clear_output();
    std::string db = read_file(zem() / "ASDB.PAC");
    ASSERT_GT(db.size(), 522u);
    db[520] = 1; // format_version
    db[521] = 0;
    write_file(zem() / "ASDB.PAC", db);
    s.pc().dos.current_drive = 0; // started from A again
    sim::run_result r = s.run("install", {{"f\r"}, {" "}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(s.output(), banner() + drive_question() + reinstall_notice() + esc_prompt() + installing_all() +
                              "ZOZOZUVU ran\n" + complete('F'));
}

// The directory exists without ASDB.PAC: the software is copied again and a
// new catalog is made; the directory was not new, so no advice for the menu.
TEST_F(installer, reinstall_without_a_catalog_creates_one)
{
    s.desc.drive = 'A';
    s.lay_distribution(s.drive_dir('A'));
    fs::create_directories(zem());
    write_file(zem() / "KEEP.TXT", "kept");
    sim::run_result r = s.run("install", {{"f\r"}, {" "}, {"abc\r"}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(s.output(), banner() + drive_question() + reinstall_notice() + esc_prompt() + installing_all() +
                              archive_question() + complete('F'));
    std::vector<std::string> expected = with_catalog(distribution());
    expected.push_back("KEEP.TXT");
    EXPECT_EQ(files_in(zem()), sorted(expected));
}

// Started on F with the distribution diskette in A: no drive question, F is
// the target, the files come from A, and F is current at the end.
TEST_F(installer, started_on_the_network_drive_with_the_diskette_in_a)
{
    s.desc.drive = 'F';
    s.lay_distribution(s.drive_dir('A'));
    sim::run_result r = s.run("install", {{"abc\r"}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(s.output(), banner() + installing_all() + archive_question() + complete('F') + menu(true));
    EXPECT_EQ(files_in(zem()), with_catalog(distribution()));
    // Drives count from 0 for A, so 5 is F.
    EXPECT_EQ(s.pc().dos.current_drive, 5);
}

// The stand-alone edition on the network drive with \ZEM present: the
// catalog is made again, nothing is copied, no recovery diskette is offered.
TEST_F(installer, the_stand_alone_edition_recreates_the_catalog_without_the_software)
{
    s.desc.drive = 'F';
    s.drive('A').present = false;
    s.drive('F').kind = sim::drive_kind::fixed;
    fs::create_directories(zem());
    write_file(zem() / "ASDB.PAC", "old catalog");
    sim::run_result r = s.run("install-standalone", {{" "}, {"abc\r"}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(s.output(), banner() + recreate_warning() + esc_prompt() + archive_question() + menu(false));
    EXPECT_EQ(files_in(zem()), with_catalog({}));
}

TEST_F(installer, reinstall_over_a_catalog_with_errors_stops)
{
    s.desc.drive = 'A';
    s.lay_distribution(s.drive_dir('A'));
    fs::create_directories(zem());
    write_file(zem() / "ASDB.PAC", "not a keyed file");
    sim::run_result r = s.run("install", {{"f\r"}, {" "}});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(s.output(), banner() + drive_question() + reinstall_notice() + esc_prompt() + installing_all() +
                              "\nExisting Archive Catalog has errors.  Please run ZOZOZUVU!\n");
    EXPECT_EQ(read_file(zem() / "ASDB.PAC"), "not a keyed file");
}

// Each of the three steps of opening the existing catalog can fail: the
// index file, the data file, the configuration record.
TEST_F(installer, an_existing_catalog_that_cannot_be_read_stops)
{
    const struct {
        const char* what;
        std::function<void(const fs::path&)> damage;
    } cases[] = {
        {"no index file", [](const fs::path& zem) { fs::remove(zem / "ASNX.PAC"); }},
        {"index file not a keyed file", [](const fs::path& zem) { write_file(zem / "ASNX.PAC", "not a keyed file"); }},
        {"configuration record cut off", [](const fs::path& zem) { fs::resize_file(zem / "ASDB.PAC", 518 + 100); }},
    };
    for (const auto& k : cases) {
        scenario m;
        install_once(m);
        fs::path zem = m.drive_dir('F') / "ZEM";
        k.damage(zem);
        m.pc().dos.current_drive = 0;
        sim::run_result r = m.run("install", {{"f\r"}, {" "}, {"abc\r"}});
        EXPECT_EQ(r.code, 1) << k.what;
        EXPECT_EQ(m.output(), banner() + drive_question() + reinstall_notice() + esc_prompt() + installing_all() +
                                  "\nExisting Archive Catalog has errors.  Please run ZOZOZUVU!\n")
            << k.what;
    }
}

TEST_F(installer, on_the_network_drive_an_existing_directory_gets_a_new_catalog)
{
    s.desc.drive = 'F';
    s.drive('A').present = false;
    fs::create_directories(zem());
    write_file(zem() / "ASDB.PAC", "old catalog");
    write_file(zem() / "OLD.PAC", "old");
    write_file(zem() / "KEEP.TXT", "kept");
    sim::run_result r = s.run("install", {{" "}, {"abc\r"}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(s.output(), banner() + recreate_warning() + esc_prompt() + archive_question() + menu(true));
    EXPECT_EQ(files_in(zem()), with_catalog({"KEEP.TXT"}));
    EXPECT_NE(read_file(zem() / "ASDB.PAC"), "old catalog");
}

TEST_F(installer, on_the_network_drive_a_new_directory_takes_the_files_of_the_current_directory)
{
    s.desc.drive = 'F';
    s.drive('A').present = false;
    // The source is the current directory of F, not its root, so the files are laid into \DIST to
    // match it.
    s.drive('F').cwd = "\\DIST";
    s.lay_distribution(s.drive_dir('F') / "DIST");
    sim::run_result r = s.run("install", {{"abc\r"}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(s.output(), banner() + installing_all() + archive_question() + complete('F') + menu(true));
    EXPECT_EQ(files_in(zem()), with_catalog(distribution()));
    // All the files that were laid out are still in \DIST: they were copied, not moved, and
    // nothing else was left beside them.
    EXPECT_EQ(files_in(s.drive_dir('F') / "DIST").size(), 12u);
}

// Files of the earlier naming, with a WVFT.PAC beside an AVFT.PAC.
void rename_to_earlier_names(const fs::path& zem)
{
    // Seven of the eight catalog files get their earlier name. AVFT.PAC is left out on purpose, so
    // that the WVFT.PAC written below has a file standing at its new name.
    const char* pairs[][2] = {{"ASDB.PAC", "WSDB.PAC"}, {"ASNX.PAC", "WSNX.PAC"}, {"AVPA.PAC", "WVPA.PAC"},
                              {"AVFC.PAC", "WVFC.PAC"}, {"AVFH.PAC", "WVFH.PAC"}, {"AVFS.PAC", "WVFS.PAC"},
                              {"AVNX.PAC", "WVNX.PAC"}};
    for (const auto& p : pairs)
        fs::rename(zem / p[0], zem / p[1]);
    // Contents of its own, so that a test can tell whether this file was moved over AVFT.PAC or
    // left in place.
    write_file(zem / "WVFT.PAC", "earlier");
}

TEST_F(installer, the_network_edition_renames_the_earlier_naming)
{
    install_once(s);
    rename_to_earlier_names(zem());
    s.pc().dos.current_drive = 0;
    std::string config = read_file(zem() / "WSDB.PAC").substr(518, 272);
    sim::run_result r = s.run("install", {{"f\r"}, {" "}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(s.output(),
              banner() + drive_question() + reinstall_notice() + esc_prompt() + installing_all() + complete('F'));
    std::vector<std::string> expected = with_catalog(distribution());
    expected.push_back("WVFT.PAC");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_in(zem()), expected);
    EXPECT_EQ(read_file(zem() / "WVFT.PAC"), "earlier");
    EXPECT_EQ(read_file(zem() / "ASDB.PAC").substr(518, 272), config);
}

TEST_F(installer, the_stand_alone_edition_leaves_the_earlier_naming_and_meets_the_existing_file)
{
    install_once(s);
    rename_to_earlier_names(zem());
    s.pc().dos.current_drive = 0;
    sim::run_result r = s.run("install-standalone", {{"f\r"}, {" "}, {"abc\r"}});
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(s.output(), banner() + drive_question() + reinstall_notice() + esc_prompt() + installing_all() +
                              archive_question() +
                              "ERROR: ZEM Archive Catalog already exists. Use ZOZOZUVU to recover!\n");
    EXPECT_TRUE(fs::exists(zem() / "WSDB.PAC"));
    EXPECT_TRUE(fs::exists(zem() / "WVNX.PAC"));
}

TEST_F(installer, the_stand_alone_edition_needs_a_megabyte)
{
    s.desc.drive = 'A';
    s.lay_distribution(s.drive_dir('A'));
    s.drive('F').kind = sim::drive_kind::fixed;
    // 999936 is 1953 times 512, the last multiple of 512 below 1000000, so the space is short of a
    // megabyte whether that is counted as 1000000 or 1048576 bytes.
    s.drive('F').free = 999936;
    sim::run_result r = s.run("install-standalone", {{"f\r"}});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(s.output(), banner() + drive_question() +
                              "\nPlease insure that at least 1 megabyte of disk space\n"
                              "is available before installing ZEM.\n");
    // The space is checked before the directory is made, so a refusal leaves nothing on the drive.
    EXPECT_FALSE(fs::exists(zem()));
}

TEST_F(installer, too_few_file_handles)
{
    s.desc.drive = 'A';
    s.desc.files = 14; // five standard handles and the program's own leave fewer than ten
    s.lay_distribution(s.drive_dir('A'));
    // The answer is not used: the handles are counted before the drive question, and the expected
    // text goes straight from the banner to the message.
    sim::run_result r = s.run("install", {{"f\r"}});
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(s.output(), banner() + "\nToo few file descriptors;  Please set FILES=20 in CONFIG.SYS!\n");
    EXPECT_EQ(files_in(s.drive_dir('A')).size(), 12u); // no temporary file left behind
}

TEST_F(installer, a_write_protected_current_diskette_counts_no_handles)
{
    s.desc.drive = 'A';
    // The count needs a temporary file on the current drive. Where that cannot be created, no
    // handle is counted and the run ends with the same message as with a low FILES setting,
    // although FILES is not changed here.
    s.drive('A').write_protected = true;
    s.lay_distribution(s.drive_dir('A'));
    sim::run_result r = s.run("install", {{"f\r"}});
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(s.output(), banner() + "\nToo few file descriptors;  Please set FILES=20 in CONFIG.SYS!\n");
}

// ESC at each prompt ends the run with exit code 1 and nothing more.
struct esc_case {
    const char* what;
    char start;      // current drive at start
    bool zem_exists; // \ZEM on F before the run
    bool diskette;   // distribution diskette in A
    // All answers of the run; the last is the ESC under test. At the drive question it needs Enter
    // behind it, at the other prompts the key alone counts.
    std::vector<step> keys;
    // Everything expected behind the banner. It ends with the prompt that ESC answers, so any text
    // printed after the key makes the comparison fail.
    std::string after_banner;
};

TEST_F(installer, escape_at_each_prompt_ends_the_run)
{
    const std::string next = "\n\nPlease insert next ZEM distribution diskette.\n";
    const esc_case cases[] = {
        {"drive question", 'A', false, true, {{"\x1b\r"}}, drive_question()},
        {"reinstall", 'A', true, true, {{"f\r"}, {"\x1b"}}, drive_question() + reinstall_notice() + esc_prompt()},
        {"recreate", 'F', true, false, {{"\x1b"}}, recreate_warning() + esc_prompt()},
        {"next diskette", 'F', false, false, {{"\x1b"}}, next + esc_prompt()},
    };
    for (const esc_case& c : cases) {
        scenario m;
        m.desc.drive = c.start;
        m.drive('A').present = c.diskette;
        if (c.diskette)
            m.lay_distribution(m.drive_dir('A'));
        if (c.zem_exists)
            fs::create_directories(m.drive_dir('F') / "ZEM");
        sim::run_result r = m.run("install", c.keys);
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_EQ(m.output(), banner() + c.after_banner) << c.what;
        EXPECT_TRUE(files_in(m.drive_dir('F') / "ZEM").empty()) << c.what;
    }
}

TEST_F(installer, a_missing_file_waits_for_the_next_diskette)
{
    s.desc.drive = 'A';
    // The nine names are split four to five, so the run finds its files until the fifth and then
    // has to ask.
    std::vector<std::string> first(distribution_names, distribution_names + 4);
    std::vector<std::string> second(distribution_names + 4, distribution_names + 9);
    s.lay_distribution(s.drive_dir('A'), 600, first);
    fs::path disk2 = s.root / "disk2";
    s.lay_distribution(disk2, 600, second);
    // The space repeats the search on the unchanged diskette and brings the request a second time.
    // The x shows that a key other than ESC goes on as well, now with the second diskette in the
    // drive.
    sim::run_result r = s.run("install", {{"f\r"},
                                          {" "}, // at the first request the same diskette is still in
                                          {"x", [&] { s.insert_diskette(disk2, 100000); }},
                                          {"abc\r"}});
    EXPECT_EQ(r.code, 0);
    std::string lines = installing_all();
    // ZEMMENUS.EXE is the fifth name, the first one missing from the first diskette. The request
    // is printed before its "Installing" line, so the text is cut in front of that line and both
    // requests go in between.
    size_t cut = lines.find("\nInstalling ZEMMENUS.EXE");
    std::string next = "\n\nPlease insert next ZEM distribution diskette.\n" + esc_prompt();
    EXPECT_EQ(s.output(), banner() + drive_question() + lines.substr(0, cut) + next + next + lines.substr(cut) +
                              archive_question() + complete('F') + menu(true));
    EXPECT_EQ(files_in(zem()), with_catalog(distribution()));
}

TEST_F(installer, a_failed_copy_shows_its_word_and_the_installation_goes_on)
{
    s.desc.drive = 'A';
    s.lay_distribution(s.drive_dir('A'));
    // 0x3F is the DOS service that reads from a file handle.
    s.fixture().fail_call(0x3F, 5, 30); // the first read of the third file
    sim::run_result r = s.run("install", {{"f\r"}, {"abc\r"}});
    EXPECT_EQ(r.code, 0);
    std::string lines = installing_all();
    // Names are set right-aligned in twelve columns: ZEM.EXE has seven characters, so five blanks
    // precede it in addition to the one behind "Installing".
    std::string good = "\nInstalling      ZEM.EXE ... done.";
    lines.replace(lines.find(good), good.size(), "\nInstalling      ZEM.EXE ... Read error!");
    EXPECT_EQ(s.output(), banner() + drive_question() + lines + archive_question() + complete('F') + menu(true));
    // The destination had already been created when the read failed. It must not remain, or a
    // broken program would look installed.
    EXPECT_FALSE(fs::exists(zem() / "ZEM.EXE"));
}

// Without memory for a 4096-byte copy buffer the first copy ends the run;
// its destination stays behind as created, empty.
TEST_F(installer, no_memory_for_the_copy_buffer_ends_the_run)
{
    // words differs between the two programs because the boot files are staged without an
    // "Installing" line, so only the blank and the error word appear.
    const struct {
        const char* program;
        const char* first_copy; // the stand-alone edition stages the boot files first
        std::string words;
    } cases[] = {
        {"install", "ZOZOZUVU.EXE", "\nInstalling ZOZOZUVU.EXE ... Insufficient RAM!\n"},
        {"install-standalone", "INSTALL.EXE", " Insufficient RAM!\n"},
    };
    for (const auto& k : cases) {
        scenario m;
        m.desc.drive = 'A';
        m.lay_distribution(m.drive_dir('A'));
        m.drive('F').kind = sim::drive_kind::fixed;
        // One byte less than the 4096 the buffer needs.
        m.pc().heap_limit = 4095;
        sim::run_result r = m.run(k.program, {{"f\r"}, {"abc\r"}});
        EXPECT_EQ(r.code, 5) << k.program;
        EXPECT_EQ(m.output(), banner() + drive_question() + k.words) << k.program;
        fs::path zem = m.drive_dir('F') / "ZEM";
        // Exactly one file: the run ends at the first copy, without trying the next file or
        // creating a catalog.
        EXPECT_EQ(files_in(zem), std::vector<std::string>{k.first_copy}) << k.program;
        EXPECT_EQ(read_file(zem / k.first_copy), "") << k.program;
    }
}

TEST_F(installer, a_catalog_file_that_cannot_be_created_is_named)
{
    s.desc.drive = 'A';
    s.lay_distribution(s.drive_dir('A'));
    fs::create_directories(zem() / "AVFC.PAC"); // a directory stands in its way
    sim::run_result r = s.run("install", {{"f\r"}, {" "}, {"abc\r"}});
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(s.output(), banner() + drive_question() + reinstall_notice() + esc_prompt() + installing_all() +
                              archive_question() + "ERROR: Could not create file: F:\\ZEM\\AVFC.PAC\n");
}

// A file named ZEM in the root stands where \ZEM should be made: the copies
// cannot go into it, and the file keeps its bytes.
TEST_F(installer, a_file_in_place_of_the_directory_is_left_alone)
{
    for (const char* program : {"install", "install-standalone"}) {
        scenario m;
        m.desc.drive = 'A';
        m.lay_distribution(m.drive_dir('A'));
        m.drive('F').kind = sim::drive_kind::fixed;
        write_file(m.drive_dir('F') / "ZEM", "the user's own file");
        sim::run_result r = m.run(program, {{"f\r"}, {" "}, {"abc\r"}});
        EXPECT_EQ(r.code, 5) << program;
        std::string lines =
            std::string(program) == "install" ? "" : " Destination error! Destination error! Destination error!";
        for (const char* n : distribution_names) {
            char line[64];
            std::snprintf(line, sizeof line, "\nInstalling %12s ... Destination error!", n);
            lines += line;
        }
        EXPECT_EQ(m.output(), banner() + drive_question() + reinstall_notice() + esc_prompt() + lines + "\n" +
                                  archive_question() + "ERROR: Could not create file: F:\\ZEM\\ASDB.PAC\n")
            << program;
        EXPECT_EQ(read_file(m.drive_dir('F') / "ZEM"), "the user's own file") << program;
    }
}

// No test is made on the letter: a drive that does not exist shows up as a
// directory that cannot be created, copies that fail and a catalog that
// cannot be created.
TEST_F(installer, a_drive_that_does_not_exist)
{
    s.desc.drive = 'A';
    s.lay_distribution(s.drive_dir('A'));
    sim::run_result r = s.run("install", {{"q\r"}, {" "}, {"abc\r"}});
    EXPECT_EQ(r.code, 5);
    std::string lines;
    for (const char* n : distribution_names) {
        char line[64];
        std::snprintf(line, sizeof line, "\nInstalling %12s ... Destination error!", n);
        lines += line;
    }
    EXPECT_EQ(s.output(), banner() + drive_question() + reinstall_notice() + esc_prompt() + lines + "\n" +
                              archive_question() + "ERROR: Could not create file: Q:\\ZEM\\ASDB.PAC\n");
    EXPECT_EQ(files_in(s.drive_dir('A')).size(), 12u);
}

TEST_F(installer, the_walk_losing_its_place_ends_the_run)
{
    s.desc.drive = 'A';
    s.lay_distribution(s.drive_dir('A'));
    // Two levels, so that the walk through the directories of F has to come back up from
    // \DATA\OLD.
    fs::create_directories(s.drive_dir('F') / "DATA" / "OLD");
    sim::pc& p = s.pc();
    // The first change to ".." out of \DATA\OLD finds \DATA renamed meanwhile.
    auto chdir = p.dos_service[0x3B];
    bool renamed = false;
    p.dos_service[0x3B] = [&, chdir](regs& r) {
        // DS:DX points to the path the program passes. The three conditions together pick one
        // moment: the first ".." given while F is in \DATA\OLD.
        if (!renamed && p.peek_text({r.dx, r.ds}, 128) == ".." && p.dos.drives[5].cwd == "\\DATA\\OLD") {
            fs::rename(s.drive_dir('F') / "DATA", s.drive_dir('F') / "FIGURES");
            // The simulated current directory has to follow the renaming on the host; otherwise
            // the ".." passed on below would start from a path that no longer exists.
            p.dos.drives[5].cwd = "\\FIGURES\\OLD";
            renamed = true;
        }
        // The call itself succeeds and leads to \FIGURES. The run fails later, when the walk looks
        // for the name DATA to go on from there.
        chdir(r);
    };
    sim::run_result r = s.run("install", {{"f\r"}, {"abc\r"}});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(s.output(), banner() + drive_question() + installing_all() + archive_question() + "can't find DATA\n");
}

const std::string recovery_offer = recovery_question() +
                                   "y\n"
                                   "\nRemove the ZEM distribution diskette and store for safe keeping.\n"
                                   "\nDo you wish to FORMAT one or more bootable diskettes? [y/n] ";
const std::string any_key = "[ Strike any key to continue! ] ";

// The "Copying" lines of the nine files with a change of diskette before
// the file at index change.
std::string copying_with_change(size_t change, const std::string& change_text)
{
    // The change text goes in front of the line with that index: 0 puts it before the first file,
    // 1 between the first and the second.
    std::string copying;
    for (size_t i = 0; i < 9; i++) {
        if (i == change)
            copying += change_text;
        char line[64];
        std::snprintf(line, sizeof line, "\nCopying %12s ... done.", distribution_names[i]);
        copying += line;
    }
    return copying;
}

// The first diskette holds the boot files and what fits, a further one the
// rest; without formatting the user is asked to change diskettes. 1536 bytes
// go to the boot files; a distribution file of 1024 bytes then fits with
// exactly one cluster to spare, one byte more starts the next diskette.
struct recovery_split {
    const char* what;
    size_t file_size;     // bytes of every distribution file
    const char* last_key; // the key that answers the change of diskettes
    int on_first;         // distribution files on the first diskette
};

// Adds a parameter to the installer fixture. The static set-up is inherited, so the program is
// registered for this suite as well.
struct recovery_diskettes : installer, ::testing::WithParamInterface<recovery_split> {};

TEST_P(recovery_diskettes, the_stand_alone_edition_writes_them)
{
    const recovery_split& c = GetParam();
    s.desc.drive = 'A';
    s.lay_distribution(s.drive_dir('A'), c.file_size);
    s.drive('F').kind = sim::drive_kind::fixed;
    fs::path d1 = s.root / "d1", d2 = s.root / "d2";
    sim::run_result r = s.run(
        "install-standalone",
        {{"f\r"}, {"abc\r"}, {"y"}, {"n"}, {" ", [&] { s.insert_diskette(d1, 1536 + 1536); }}, {c.last_key, [&] {
                                                                                                    s.insert_diskette(
                                                                                                        d2, 100000);
                                                                                                }}});
    EXPECT_EQ(r.code, 0);
    std::string change = "\n\nInsert another FORMATTED diskette in drive A.\n" + any_key + erase_line();
    EXPECT_EQ(s.output(), banner() + drive_question() + installing_all() + archive_question() + recovery_offer +
                              "n\n\nInsert a FORMATTED, BOOTABLE diskette in drive A.\n" + any_key + erase_line() +
                              "\nInitializing diskette... done." + copying_with_change(c.on_first, change) +
                              recovery_label() + complete('F') + menu(false));
    std::vector<std::string> first(boot_names, boot_names + 3);
    first.insert(first.end(), distribution_names, distribution_names + c.on_first);
    EXPECT_EQ(files_in(d1), sorted(first));
    EXPECT_EQ(files_in(d2), sorted({distribution_names + c.on_first, distribution_names + 9}));
    for (int i = 0; i < 9; i++) {
        const char* n = distribution_names[i];
        EXPECT_EQ(read_file((i < c.on_first ? d1 : d2) / n), read_file(zem() / n)) << n;
    }
    EXPECT_TRUE(s.pc().dos.verify);
    for (const char* n : boot_names)
        EXPECT_FALSE(fs::exists(zem() / n)) << n;
}

// The two sizes lie on either side of the limit. The keys differ too: ESC at the change of
// diskettes goes on just as a space does, where at other prompts it would end the run.
INSTANTIATE_TEST_SUITE_P(installer, recovery_diskettes,
                         ::testing::Values(recovery_split{"fits", 1024, "\x1b", 1},
                                           recovery_split{"one_byte_too_large", 1025, " ", 0}),
                         [](const ::testing::TestParamInfo<recovery_split>& i) { return std::string(i.param.what); });

// The command tail of a load and execute (4B00h) of the interpreter.
std::string exec_tail(sim::pc& p, const regs& r)
{
    // ES:BX points to the parameter block of the call, whose words at offsets 2 and 4 are the
    // offset and the segment of the command tail.
    far_ptr block{r.bx, r.es};
    far_ptr tail{p.peek16(far_add(block, 2)), p.peek16(far_add(block, 4))};
    // The first byte of a tail is its length and the text follows it: for " /C format a: /s" the
    // byte is 16. The string is built from that count, not up to a terminator.
    return std::string(reinterpret_cast<const char*>(p.at(far_add(tail, 1))), p.peek8(tail));
}

// Formatting: the bootable first diskette by "format a: /s", the next one
// by "format A:" without a question (the user changes diskettes at the
// format program's own prompt).
TEST_F(installer, the_recovery_diskettes_are_formatted_when_asked)
{
    s.desc.drive = 'A';
    s.lay_distribution(s.drive_dir('A'), 1024);
    s.drive('F').kind = sim::drive_kind::fixed;
    fs::path d1 = s.root / "d1", d2 = s.root / "d2";
    sim::pc& p = s.pc();
    std::vector<std::string> commands;
    auto exec = p.dos_service[0x4B];
    p.dos_service[0x4B] = [&, exec](regs& r) {
        std::string tail = exec_tail(p, r);
        commands.push_back(tail);
        if (tail.find("format a: /s") != std::string::npos)
            s.insert_diskette(d1, 1536 + 1536 + 1536); // the system files take three clusters
        if (tail.find("format A:") != std::string::npos)
            s.insert_diskette(d2, 100000);
        exec(r);
    };
    sim::run_result r = s.run("install-standalone", {{"f\r"}, {"abc\r"}, {"y"}, {"Y"}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(s.output(), banner() + drive_question() + installing_all() + archive_question() + recovery_offer +
                              "Y\n\n\nInitializing diskette... done." + copying_with_change(1, "\n\n") +
                              recovery_label() + complete('F') + menu(false));
    EXPECT_EQ(commands, (std::vector<std::string>{" /C format a: /s", " /C verify on", " /C format A:"}));
    EXPECT_EQ(files_in(d1), sorted({"INSTALL.EXE", "AUTOEXEC.BAT", "CONFIG.SYS", "ZOZOZUVU.EXE", "IO.SYS", "MSDOS.SYS",
                                    "COMMAND.COM"}));
    EXPECT_EQ(files_in(d2), sorted({distribution_names + 1, distribution_names + 9}));
}

TEST_F(installer, a_write_protected_recovery_diskette_stops_the_copy)
{
    s.desc.drive = 'A';
    s.lay_distribution(s.drive_dir('A'));
    s.drive('F').kind = sim::drive_kind::fixed;
    fs::path d1 = s.root / "d1";
    auto protect = [&] {
        s.insert_diskette(d1, 100000);
        s.pc().machine.drives['A'].write_protected = true;
    };
    sim::run_result r = s.run("install-standalone", {{"f\r"}, {"abc\r"}, {"y"}, {"n"}, {" ", protect}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(s.output(), banner() + drive_question() + installing_all() + archive_question() + recovery_offer +
                              "n\n\nInsert a FORMATTED, BOOTABLE diskette in drive A.\n" + any_key + erase_line() +
                              "\nInitializing diskette... Destination error! Destination error! Destination error!"
                              " done.\nCopying ZOZOZUVU.EXE ... Destination error!" +
                              recovery_label() + complete('F') + menu(false));
    EXPECT_TRUE(files_in(d1).empty());
}

TEST_F(installer, no_recovery_diskette_when_declined)
{
    s.desc.drive = 'A';
    s.lay_distribution(s.drive_dir('A'));
    s.drive('F').kind = sim::drive_kind::fixed;
    sim::run_result r = s.run("install-standalone", {{"f\r"}, {"abc\r"}, {"\x1b"}});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(s.output(), banner() + drive_question() + installing_all() + archive_question() + recovery_question() +
                              "\x1b\n" + complete('F') + menu(false));
    EXPECT_EQ(files_in(zem()), with_catalog(distribution()));
}

// At the yes/no prompt every key but Y answers no and is echoed with the
// line end behind it, also a key without a character (an extended key).
TEST_F(installer, a_key_other_than_y_declines_and_is_echoed)
{
    const std::string keys[] = {std::string("\0", 1), "\r", "n", "N", "1"};
    for (const std::string& key : keys) {
        scenario m;
        m.desc.drive = 'A';
        m.lay_distribution(m.drive_dir('A'));
        m.drive('F').kind = sim::drive_kind::fixed;
        sim::run_result r = m.run("install-standalone", {{"f\r"}, {"abc\r"}, {key}});
        EXPECT_EQ(r.code, 0) << int(key[0]);
        EXPECT_EQ(m.output(), banner() + drive_question() + installing_all() + archive_question() +
                                  recovery_question() + key + "\n" + complete('F') + menu(false))
            << int(key[0]);
    }
}

} // namespace
} // namespace install_test
