// INSTALL.EXE in DOSBox 0.74 and in DOSBox-X: from the distribution
// diskette onto a plain drive and onto a NetWare drive, each held against
// the host build on the simulated PC (the catalog's bytes, the dialogue,
// the copies' dates), and the end of redirected input at each prompt of
// both editions.
#include <gtest/gtest.h>

#include "tests/dos/dos_machine.h"
#include "tests/dos/host_reference.h"
#include "tests/dos/twin_machines.h"

namespace dos_test {
namespace {

const char* const product_files[9] = {"ZOZOZUVU.EXE", "ZEM2DISK.EXE", "ZEM.EXE",      "ZEMWATCH.EXE", "ZEMMENUS.EXE",
                                      "ZEM.HLP",      "ZEMWHAT.EXE",  "ZEM2TAPE.EXE", "ZEMUTIL.EXE"};

struct install_case {
    const char* name;
    target (*drive)(dos_kind);
};

void PrintTo(const install_case& c, std::ostream* os) { *os << c.name; }

class installer_in_dosbox : public ::testing::TestWithParam<std::tuple<dos_kind, install_case>> {};

// The catalog and the dialogue of a first installation equal the host's
// for the same tree, walk order and clock.
TEST_P(installer_in_dosbox, writes_the_catalog_and_the_dialogue_of_the_host_build)
{
    auto [dos, c] = GetParam();
    DOS_TEST_REQUIRE(dos, dosrun_path(), dos_program("INSTALL.EXE"), dos_program("ZEMDIST.IMG"));
    target t = c.drive(dos);
    twin_machines m(c.name, dos, t, dos_program("ZEMDIST.IMG"), 'A');
    std::string keys = std::string(1, static_cast<char>(t.letter | 0x20)) + "\rabc\r";

    dos_result r = m.dos.run("INSTALL", keys, false, 120);
    note_time(std::string("install_") + c.name, r);
    ASSERT_EQ(r.code, 0) << r.out << r.err;

    uint32_t created = created_time_of(m.dos_zem(t.letter));
    m.sim.clock = clock_for(created, time_zone);
    ASSERT_FALSE(m.sim.clock->empty()) << created;
    host_result h = run_host(m.sim, "install", keys);
    ASSERT_EQ(h.code, 0) << h.out;

    EXPECT_EQ(lf_lines(r.out), h.out);
    expect_same_catalog(m, t);
    // The nine product files were copied from the diskette, byte for byte.
    for (const char* f : product_files)
        EXPECT_EQ(read_bytes(m.dos_zem(t.letter) / f), read_bytes(m.dos.dir('A') / f)) << f;
    // With their date and time words, where the DOS keeps them: DOSBox-X
    // on an image. (DOSBox 0.74 dates every file written to an image 0 and
    // ignores 5701h; a mounted folder has the host's times on both.)
    if (dos == dos_kind::dosbox_x && t.dos.image)
        expect_dates_kept(m.dos.dir('A'), m.dos_zem(t.letter), {std::begin(product_files), std::end(product_files)});
}

INSTANTIATE_TEST_SUITE_P(drives, installer_in_dosbox,
                         ::testing::Combine(DOS_KINDS, ::testing::Values(install_case{"plain_image", plain_image},
                                                                         install_case{"plain_folder", plain_folder},
                                                                         install_case{"netware", netware_drive},
                                                                         install_case{"netware_image", netware_image})),
                         [](const ::testing::TestParamInfo<std::tuple<dos_kind, install_case>>& i) {
                             return std::string(dos_name(std::get<0>(i.param))) + "_" + std::get<1>(i.param).name;
                         });

class installer_on_each_dos : public ::testing::TestWithParam<dos_kind> {};

std::string dos_param_name(const ::testing::TestParamInfo<dos_kind>& i) { return dos_name(i.param); }

// A second run over the first one's \ZEM: the software copied again, the
// existing catalog opened by the engine and kept as it is, as on the host.
TEST_P(installer_on_each_dos, reinstalls_the_software_and_keeps_the_catalog)
{
    dos_kind dos = GetParam();
    DOS_TEST_REQUIRE(dos, dosrun_path(), dos_program("INSTALL.EXE"), dos_program("ZEMDIST.IMG"));
    target t = netware_drive(dos);
    twin_machines m("reinstall", dos, t, dos_program("ZEMDIST.IMG"), 'A');
    dos_result first = m.dos.run("INSTALL", std::string("f\rabc\r"), false, 120);
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    // The sim starts from what the first DOS run left.
    fs::copy(m.dos_zem('F'), m.sim_zem(), fs::copy_options::recursive);
    std::vector<std::string> before;
    for (const char* f : catalog_files)
        before.push_back(read_bytes(m.dos_zem('F') / f));

    dos_result r = m.dos.run("INSTALL", std::string("f\r "), false, 120);
    note_time("reinstall", r);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    host_result h = run_host(m.sim, "install", "f\r ");
    ASSERT_EQ(h.code, 0) << h.out;
    EXPECT_EQ(lf_lines(r.out), h.out);
    for (size_t i = 0; i < 8; i++) {
        EXPECT_TRUE(read_bytes(m.dos_zem('F') / catalog_files[i]) == before[i]) << catalog_files[i] << " changed";
        EXPECT_TRUE(read_bytes(m.sim_zem() / catalog_files[i]) == before[i]) << catalog_files[i] << " on the sim";
    }
}

// The end of redirected input at a prompt ends the run with exit code 1 and
// nothing more, as on the host.
struct end_case {
    const char* prompt;
    bool standalone;  // INSTALLS.EXE from ZEMDISTS.IMG onto a hard-disk image C, else onto F
    char start;       // current drive at start
    bool diskette;    // the distribution diskette in A
    bool zem_exists;  // \ZEM on the target before the run
    std::string keys; // the key file, which ends at the prompt
};

TEST_P(installer_on_each_dos, ends_at_the_end_of_input_at_each_prompt_as_on_the_host)
{
    dos_kind dos = GetParam();
    DOS_TEST_REQUIRE(dos, dosrun_path(), dos_program("INSTALL.EXE"), dos_program("ZEMDIST.IMG"),
                     dos_program("ZEMDISTS.IMG"));
    const end_case cases[] = {
        {"drive_question", false, 'A', true, false, ""},
        {"drive_question_again", false, 'A', true, false, "1\r"},
        {"archive_id", false, 'A', true, false, "f\r"},
        {"archive_id_again", false, 'A', true, false, "f\rab\r"},
        {"reinstall", false, 'A', true, true, "f\r"},
        {"recreate", false, 'F', false, true, ""},
        {"next_diskette", false, 'F', false, false, ""},
        {"recovery_diskette_question", true, 'A', true, false, "c\rabc\r"},
        {"format_question", true, 'A', true, false, "c\rabc\ry"},
        {"insert_bootable_diskette", true, 'A', true, false, "c\rabc\ryn"},
    };
    for (const end_case& c : cases) {
        target t = c.standalone ? plain_image(dos) : netware_drive(dos);
        fs::path diskette = dos_program(c.standalone ? "ZEMDISTS.IMG" : "ZEMDIST.IMG");
        twin_machines m(std::string("end-") + c.prompt, dos, t, c.diskette ? diskette : fs::path(), c.start);
        if (c.zem_exists) {
            fs::create_directories(m.dos_zem(t.letter));
            fs::create_directories(m.sim_zem());
        }
        if (!c.diskette) { // started from the root of the target
            fs::copy_file(dos_program("INSTALL.EXE"), m.dos.dir(t.letter) / "INSTALL.EXE");
            fs::copy_file(dos_program("INSTALL.EXE"), m.sim_root / "target" / "INSTALL.EXE");
        }
        dos_result r = m.dos.run("INSTALL", c.keys, false, 60);
        note_time(std::string("end_of_input_") + c.prompt, r);
        host_result h = run_host(m.sim, c.standalone ? "install-standalone" : "install", c.keys);
        EXPECT_EQ(h.code, 1) << c.prompt << "\n" << h.out;
        EXPECT_EQ(r.code, 1) << c.prompt << "\n" << r.out << r.err;
        EXPECT_EQ(lf_lines(r.out), h.out) << c.prompt;
        EXPECT_EQ(dos_names_below(m.dos_zem(t.letter)), dos_names_below(m.sim_zem())) << c.prompt;
    }
}

// Answer lines from key files that once hung INSTALL.EXE (DOS's buffered
// input beeps at a full buffer and, reading a file, never takes the CR;
// the end of input was tested only before a line): a long line is cut to
// its buffer, a line feed ends a line, a last line needs no CR. Each run
// ends as on the host, with its dialogue.
TEST_P(installer_on_each_dos, ends_answer_lines_as_on_the_host_and_never_hangs)
{
    dos_kind dos = GetParam();
    DOS_TEST_REQUIRE(dos, dosrun_path(), dos_program("INSTALL.EXE"), dos_program("ZEMDIST.IMG"));
    std::string random(500, '\0');
    uint32_t seed = 500;
    for (char& c : random) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    struct row {
        const char* name;
        std::string keys;
        int code; // -1: 0, 1 or 5
    };
    const row rows[] = {
        {"long_drive_answer", "fxxxxxxxxx\rdemo\r", 0},
        {"very_long_drive_answer", "f" + std::string(1999, 'x') + "\rdemo\r", 0},
        {"long_archive_id", "f\r" + std::string(100, 'a') + "\rdemo\r", 0},
        {"line_feeds", "f\ndemo\n", 0},
        {"cr_lf", "f\r\ndemo\r\n", 0},
        {"last_line_without_cr", "f\rdemo", 0},
        {"esc_alone", "\x1b", 1},
        {"random_bytes", random, -1},
    };
    for (const row& c : rows) {
        twin_machines m(std::string("lines-") + c.name, dos, netware_drive(dos), dos_program("ZEMDIST.IMG"), 'A');
        dos_result r = m.dos.run("INSTALL", c.keys, false, 60);
        note_time(std::string("answer_lines_") + c.name, r);
        host_result h = run_host(m.sim, "install", c.keys);
        if (c.code >= 0) {
            EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.out << r.err;
        } else {
            EXPECT_TRUE(r.code == 0 || r.code == 1 || r.code == 5) << c.name << " " << r.code << "\n" << r.out;
        }
        EXPECT_EQ(h.code, r.code) << c.name;
        EXPECT_EQ(lf_lines(r.out), h.out) << c.name;
    }
}

// Standard input from NUL has nothing to read, ever: the run ends at the
// first prompt as with an empty key file (it printed the prompt for ever).
TEST_P(installer_on_each_dos, ends_at_the_first_prompt_with_input_from_nul)
{
    dos_kind dos = GetParam();
    DOS_TEST_REQUIRE(dos, dosrun_path(), dos_program("INSTALL.EXE"), dos_program("ZEMDIST.IMG"));
    twin_machines m("end-nul", dos, netware_drive(dos), dos_program("ZEMDIST.IMG"), 'A');
    dos_result nul = m.dos.run("INSTALL <NUL", std::nullopt, false, 20);
    dos_result empty = m.dos.run("INSTALL", std::string(), false, 20);
    EXPECT_EQ(nul.code, 1) << nul.out.substr(0, 2000) << nul.err;
    EXPECT_EQ(nul.out, empty.out);
}

INSTANTIATE_TEST_SUITE_P(dos, installer_on_each_dos, DOS_KINDS, dos_param_name);

} // namespace
} // namespace dos_test
