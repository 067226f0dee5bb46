// The installer's twin machines.
#include "tests/dos/twin_machines.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sim/hostfs/view.h"
#include "tests/dos/tree.h"

namespace dos_test {

const char* const catalog_files[8] = {"ASDB.PAC", "ASNX.PAC", "AVFC.PAC", "AVFH.PAC",
                                      "AVFS.PAC", "AVFT.PAC", "AVNX.PAC", "AVPA.PAC"};
const std::string time_zone = "EST5EDT";

target plain_image(dos_kind dos)
{
    target t{'C', {}, sim::drive_kind::fixed, "", ""};
    t.dos.image = true;
    if (dos == dos_kind::dosbox_x)
        t.label = t.dos.label = "DATA";
    return t;
}

target plain_folder(dos_kind)
{
    target t{'C', {}, sim::drive_kind::fixed, "DATA", ""};
    t.dos.label = "DATA";
    return t;
}

target netware_drive(dos_kind)
{
    target t{'F', {}, sim::drive_kind::network, "SYS", "ONE"};
    t.dos.kind = "network";
    t.dos.label = "SYS";
    t.dos.server = "ONE";
    t.dos.volume = "SYS";
    return t;
}

target netware_image(dos_kind dos)
{
    target t = netware_drive(dos);
    if (dos == dos_kind::dosbox) {
        t.label.clear();
        t.dos.label.clear();
    }
    t.dos.image = true;
    return t;
}

twin_machines::twin_machines(const std::string& name, dos_kind kind, const target& t, const fs::path& diskette,
                             char start)
    : dos(name, kind), sim_root(dos.root / "sim")
{
    const drive_spec a = diskette_drive();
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

void expect_same_catalog(const twin_machines& m, const target& t)
{
    for (const char* f : catalog_files) {
        std::string dos_bytes = read_bytes(m.dos_zem(t.letter) / f), host_bytes = read_bytes(m.sim_zem() / f);
        ASSERT_GE(dos_bytes.size(), 64u) << f;
        if (t.dos.image && m.dos.dos == dos_kind::dosbox) {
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
        EXPECT_TRUE(dos_bytes == host_bytes)
            << f << ": " << dos_bytes.size() << " bytes in DOSBox, " << host_bytes.size() << " on the sim";
    }
}

void expect_dates_kept(const fs::path& diskette, const fs::path& dir, const std::vector<std::string>& files)
{
    for (const std::string& f : files) {
        sim::host_entry from, to;
        ASSERT_TRUE(sim::find_host_entry(diskette.string(), f, &from)) << f << " on the diskette";
        ASSERT_TRUE(sim::find_host_entry(dir.string(), f, &to)) << f;
        EXPECT_NE(from.date, 0) << f << ": the diskette's file has a date";
        EXPECT_EQ(to.date, from.date) << f << ": the copy's date word";
        EXPECT_EQ(to.time, from.time) << f << ": the copy's time word";
    }
}

// The files below dir that DOS sees (no metadata of the sim or of dosrun).
std::vector<std::string> dos_names_below(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const std::string& f : files_below(dir))
        if (f.find("/.") == std::string::npos && f[0] != '.')
            names.push_back(f);
    return names;
}

} // namespace dos_test
