// INSTALL.EXE in DOSBox: from the distribution diskette onto a plain drive
// and onto a NetWare drive, each held against the host build on the
// simulated PC (the catalog's bytes, the dialogue), and the end of
// redirected input at each prompt.
#include <gtest/gtest.h>

#include "platform/sim/machine.h"
#include "tests/dos/dos_machine.h"
#include "tests/dos/host_reference.h"
#include "tests/dos/tree.h"

namespace dos_test {
namespace {

const char* const catalog_files[8] = {"ASDB.PAC", "ASNX.PAC", "AVFC.PAC", "AVFH.PAC",
                                      "AVFS.PAC", "AVFT.PAC", "AVNX.PAC", "AVPA.PAC"};
const std::string time_zone = "EST5EDT";

// A target drive of the installer as both PCs see it.
struct target {
    char letter;
    drive_spec dos;          // in DOSBox
    sim::drive_kind kind;    // on the sim
    std::string label, server;
};

// One machine in DOSBox and its twin on the sim: the distribution diskette
// in A (ZEMDIST.IMG's files), the target drive with the tree, the same
// environment; the sim's clock is set after the DOS run.
struct twin_machines {
    dos_machine dos;
    fs::path sim_root;
    sim::machine_desc sim;
    std::vector<std::string> tree;

    twin_machines(const std::string& name, const target& t, const fs::path& diskette, char start)
        : dos(name), sim_root(dos.root / "sim")
    {
        drive_spec a;
        a.kind = "floppy";
        a.image = true;
        a.label = "ZEMDIST";
        if (!diskette.empty()) {
            dos.add_drive('A', a);
            std::string error;
            EXPECT_TRUE(unpack_image(diskette, dos.dir('A'), &error)) << error;
            EXPECT_TRUE(unpack_image(diskette, sim_root / "a", &error)) << error;
        }
        dos.add_drive(t.letter, t.dos);
        dos.current_drive = start;
        dos.environment = {{"COMSPEC", "Z:\\COMMAND.COM"}, {"PATH", "Z:\\"}, {"TZ", time_zone}};
        tree = make_tree(dos.dir(t.letter));
        make_tree(sim_root / "target");

        if (!diskette.empty()) {
            sim::drive_desc sa;
            sa.letter = 'A';
            sa.dir = (sim_root / "a").string();
            sa.kind = sim::drive_kind::floppy;
            sa.label = "ZEMDIST";
            sim.drives['A'] = sa;
        }
        sim::drive_desc st;
        st.letter = t.letter;
        st.dir = (sim_root / "target").string();
        st.kind = t.kind;
        st.label = t.label;
        st.server = t.server;
        sim.drives[t.letter] = st;
        sim.drive = start;
        sim.environment = dos.environment;
    }
    fs::path dos_zem(char letter) const { return dos.dir(letter) / "ZEM"; }
    fs::path sim_zem() const { return sim_root / "target" / "ZEM"; }
};

// A FAT image: its entries in slot order. DOSBox 0.74 reports no volume
// label on an image (a search for the label finds nothing), so the drive
// has none on either PC.
target plain_image()
{
    target t{'C', {}, sim::drive_kind::fixed, "", ""};
    t.dos.image = true;
    return t;
}

// A mounted folder: subdirectories by name, the label of the mount.
target plain_folder()
{
    target t{'C', {}, sim::drive_kind::fixed, "DATA", ""};
    t.dos.label = "DATA";
    return t;
}

target netware_drive()
{
    target t{'F', {}, sim::drive_kind::network, "SYS", "ONE"};
    t.dos.kind = "network";
    t.dos.label = "SYS";
    t.dos.server = "ONE";
    t.dos.volume = "SYS";
    return t;
}

struct install_case {
    const char* name;
    target (*drive)();
};

void PrintTo(const install_case& c, std::ostream* os) { *os << c.name; }

class installer_in_dosbox : public ::testing::TestWithParam<install_case> {};

// The catalog and the dialogue of a first installation equal the host's
// for the same tree, walk order and clock.
TEST_P(installer_in_dosbox, writes_the_catalog_and_the_dialogue_of_the_host_build)
{
    DOS_TEST_REQUIRE(dosrun_path(), dos_program("INSTALL.EXE"), dos_program("ZEMDIST.IMG"));
    const install_case& c = GetParam();
    target t = c.drive();
    twin_machines m(c.name, t, dos_program("ZEMDIST.IMG"), 'A');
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
    for (const char* f : catalog_files) {
        std::string dos_bytes = read_bytes(m.dos_zem(t.letter) / f), host_bytes = read_bytes(m.sim_zem() / f);
        ASSERT_GE(dos_bytes.size(), 64u) << f;
        if (t.dos.image) {
            // DOSBox 0.74 writes a byte meant for beyond the end of a file on
            // an image at the file's end instead, so the extension that the
            // engine marks at its new physical end never lands there: the
            // file holds everything up to its logical end, and that part
            // equals the host's.
            uint32_t logical_end = static_cast<uint8_t>(dos_bytes[28]) | static_cast<uint8_t>(dos_bytes[29]) << 8 |
                                   static_cast<uint8_t>(dos_bytes[30]) << 16 |
                                   static_cast<uint32_t>(static_cast<uint8_t>(dos_bytes[31])) << 24;
            EXPECT_GT(dos_bytes.size(), logical_end) << f;
            host_bytes.resize(std::min(host_bytes.size(), dos_bytes.size()));
        }
        EXPECT_TRUE(dos_bytes == host_bytes) << f << ": " << dos_bytes.size() << " bytes in DOSBox, "
                                             << host_bytes.size() << " on the sim";
    }
    // The nine product files were copied from the diskette, byte for byte.
    for (const char* f : {"ZOZOZUVU.EXE", "ZEM2DISK.EXE", "ZEM.EXE", "ZEMWATCH.EXE", "ZEMMENUS.EXE", "ZEM.HLP",
                          "ZEMWHAT.EXE", "ZEM2TAPE.EXE", "ZEMUTIL.EXE"})
        EXPECT_EQ(read_bytes(m.dos_zem(t.letter) / f), read_bytes(m.dos.dir('A') / f)) << f;
}

INSTANTIATE_TEST_SUITE_P(drives, installer_in_dosbox,
                         ::testing::Values(install_case{"plain_image", plain_image},
                                           install_case{"plain_folder", plain_folder},
                                           install_case{"netware", netware_drive}),
                         [](const ::testing::TestParamInfo<install_case>& i) { return std::string(i.param.name); });

// The end of redirected input at a prompt ends the run with exit code 1 and
// nothing more, as on the host.
// The files below dir that DOS sees (no metadata of the sim or of dosrun).
std::vector<std::string> dos_names_below(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const std::string& f : files_below(dir))
        if (f.find("/.") == std::string::npos && f[0] != '.')
            names.push_back(f);
    return names;
}

struct end_case {
    const char* prompt;
    char start;          // current drive at start
    bool diskette;       // ZEMDIST.IMG in A
    bool zem_exists;     // \ZEM on F before the run
    std::string keys;    // the key file, which ends at the prompt
};

TEST(installer_end_of_input, at_each_prompt_ends_the_run_as_on_the_host)
{
    DOS_TEST_REQUIRE(dosrun_path(), dos_program("INSTALL.EXE"), dos_program("ZEMDIST.IMG"));
    const end_case cases[] = {
        {"drive_question", 'A', true, false, ""},
        {"drive_question_again", 'A', true, false, "1\r"},
        {"archive_id", 'A', true, false, "f\r"},
        {"archive_id_again", 'A', true, false, "f\rab\r"},
        {"reinstall", 'A', true, true, "f\r"},
        {"recreate", 'F', false, true, ""},
        {"next_diskette", 'F', false, false, ""},
    };
    for (const end_case& c : cases) {
        target t = netware_drive();
        twin_machines m(std::string("end-") + c.prompt, t, c.diskette ? dos_program("ZEMDIST.IMG") : fs::path(),
                        c.start);
        if (c.zem_exists) {
            fs::create_directories(m.dos_zem('F'));
            fs::create_directories(m.sim_zem());
        }
        if (!c.diskette) { // started from the root of F
            fs::copy_file(dos_program("INSTALL.EXE"), m.dos.dir('F') / "INSTALL.EXE");
            fs::copy_file(dos_program("INSTALL.EXE"), m.sim_root / "target" / "INSTALL.EXE");
        }
        dos_result r = m.dos.run("INSTALL", c.keys, false, 60);
        note_time(std::string("end_of_input_") + c.prompt, r);
        host_result h = run_host(m.sim, "install", c.keys);
        EXPECT_EQ(h.code, 1) << c.prompt << "\n" << h.out;
        EXPECT_EQ(r.code, 1) << c.prompt << "\n" << r.out << r.err;
        EXPECT_EQ(lf_lines(r.out), h.out) << c.prompt;
        EXPECT_EQ(dos_names_below(m.dos_zem('F')), dos_names_below(m.sim_zem())) << c.prompt;
    }
}

} // namespace
} // namespace dos_test
