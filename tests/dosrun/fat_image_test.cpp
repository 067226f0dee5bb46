// FAT images of folders: what mtools reads from them (slot order, contents,
// label), the 62-second time in both time fields, the round trip back into
// a folder, and the round trip through a DOSBox run: DOS reports the
// phantom's time, and what the program changed comes back with the
// attributes and times the simulated PC then sees.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "sim/hostfs/view.h"
#include "tests/dosrun/dosrun_support.h"
#include "tools/dosrun/fat_image.h"

namespace {

namespace fs = std::filesystem;
using dosrun_test::mtools;
using dosrun_test::read_file;

// Folders are turned into FAT images and back, and the result is checked from outside. Some tests
// call build_image and unpack_image directly on the tree of make_folder and look through mtools,
// at raw bytes or through sim::list_directory. The others leave the conversion to dosrun, with
// image = yes in the description, and ask programs in DOSBox what they see. DOS attributes and
// times are given to host files with sim::record_entry, and the simulator's view of a folder is
// the measure for names, order and entries.
constexpr uint16_t phantom_date = (15 << 9) | (6 << 5) | 14;  // 1995-06-14
// The date packs years since 1980, month and day: 1E00h + C0h + 0Eh = 1ECEh. The time packs hours,
// minutes and two-second units: 9000h + A0h + 1Fh = 90BFh. PROBE STAT prints these same words
// below.
constexpr uint16_t phantom_time = (18 << 11) | (5 << 5) | 31; // 18:05, seconds field 31: 62 seconds

// A folder: files put in out of name order, a phantom, a read-only hidden
// file, a subdirectory with a file.
fs::path make_folder(const fs::path& root)
{
    fs::path f = root / "folder";
    fs::create_directories(f / "SUB");
    std::ofstream(f / "ZETA.TXT") << "last by name";
    std::ofstream(f / "ALPHA.TXT") << "first by name";
    std::ofstream(f / "PHANTOM.DAT");
    std::ofstream(f / "SUB" / "INNER.BIN") << std::string(5000, 'i'); // several clusters
    std::ofstream(f / "SECRET.SYS") << "s";
    sim::record_entry(f.string(), "PHANTOM.DAT", 0x20, phantom_date, phantom_time);
    // 23h is read-only (1), hidden (2) and archive (20h); time 0 is midnight.
    sim::record_entry(f.string(), "SECRET.SYS", 0x23, phantom_date, 0);
    return f;
}

struct image_kind {
    bool diskette;
    // Appended to the image name, @@ gives mtools the byte where the file system starts: 32256 =
    // 63 sectors x 512. A diskette has no partition table and starts at byte 0, so its suffix is
    // empty.
    const char* mtools_image_suffix; // the first partition of a hard disk
};

TEST(fat_image, mtools_reads_the_folder_in_the_sims_order)
{
    for (image_kind k : {image_kind{true, ""}, image_kind{false, "@@32256"}}) {
        dosrun_test::scratch_dir scratch("fatimage");
        fs::path root = scratch.path;
        fs::path folder = make_folder(root);
        dosrun::image_request r;
        r.diskette = k.diskette;
        r.label = "ZEMDIST";
        dosrun::image_shape shape;
        std::string error, img = (root / "x.img").string();
        ASSERT_TRUE(dosrun::build_image(folder.string(), r, img, &shape, &error)) << error;
        std::string i = "-i " + img + k.mtools_image_suffix;
        // -a makes mdir list hidden files too; without it SECRET.SYS would be missing. SUB stands
        // between SECRET.SYS and ZETA.TXT, so directories are sorted in among the files and not
        // put first.
        EXPECT_EQ(mtools("mdir -a -b " + i + " ::"),
                  "::/ALPHA.TXT\n::/PHANTOM.DAT\n::/SECRET.SYS\n::/SUB/\n::/ZETA.TXT\n");
        EXPECT_EQ(mtools("mtype " + i + " ::/SUB/INNER.BIN"), std::string(5000, 'i'));
        EXPECT_NE(mtools("mlabel -s " + i + " ::").find("ZEMDIST"), std::string::npos);
        EXPECT_EQ(mtools("mattrib " + i + " ::/SECRET.SYS"), "  A   HR     ::/SECRET.SYS\n");
    }
}

TEST(fat_image, a_phantom_keeps_its_sixty_two_seconds_in_both_time_fields)
{
    dosrun_test::scratch_dir scratch("fatimage");
    fs::path root = scratch.path;
    fs::path folder = make_folder(root);
    // The request is left at its defaults, which give a diskette without a label. A label would
    // take a slot of the root directory and move the entry read below.
    dosrun::image_request r;
    dosrun::image_shape shape;
    std::string error, img = (root / "x.img").string();
    ASSERT_TRUE(dosrun::build_image(folder.string(), r, img, &shape, &error)) << error;
    std::string bytes = read_file(img);
    // the diskette's root directory: sector 19; no label, so PHANTOM.DAT is the second slot
    const unsigned char* e = reinterpret_cast<const unsigned char*>(bytes.data()) + 19 * 512 + 32;
    // A directory entry holds the name padded to 8 + 3 characters without the dot. The test stops
    // here if the slot belongs to another file, as the words below would then say nothing about
    // the phantom.
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(e), 11), "PHANTOM DAT");
    // Words are stored low byte first: the bytes BFh, 90h give 90BFh.
    auto word = [&](int at) { return static_cast<uint16_t>(e[at] | (e[at + 1] << 8)); };
    EXPECT_EQ(word(0x0E), phantom_time); // creation time: what DOSBox reports
    EXPECT_EQ(word(0x10), phantom_date);
    EXPECT_EQ(word(0x16), phantom_time); // write time
    EXPECT_EQ(word(0x18), phantom_date);
}

TEST(fat_image, unpacked_into_an_empty_folder_the_sim_sees_the_same_entries)
{
    for (bool diskette : {true, false}) {
        dosrun_test::scratch_dir scratch("fatimage");
        fs::path root = scratch.path;
        fs::path folder = make_folder(root), copy = root / "copy";
        fs::create_directories(copy);
        dosrun::image_request r;
        r.diskette = diskette;
        dosrun::image_shape shape;
        std::string error, img = (root / "x.img").string();
        ASSERT_TRUE(dosrun::build_image(folder.string(), r, img, &shape, &error)) << error;
        ASSERT_TRUE(dosrun::unpack_image(img, diskette, copy.string(), &error)) << error;
        // The empty name stands for the folder itself, so the root and its one subdirectory are
        // both compared.
        for (const char* sub : {"", "SUB"}) {
            std::vector<sim::host_entry> a = sim::list_directory((folder / sub).string());
            std::vector<sim::host_entry> b = sim::list_directory((copy / sub).string());
            // The loop reads both lists with one index, so it must not start when their lengths
            // differ.
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); i++) {
                EXPECT_EQ(a[i].name, b[i].name);
                EXPECT_EQ(a[i].attr, b[i].attr) << a[i].name;
                EXPECT_EQ(a[i].size, b[i].size) << a[i].name;
                // For a subdirectory only name, attributes and size are compared; its date and
                // time may differ after the round trip.
                if (!a[i].is_dir) {
                    EXPECT_EQ(a[i].date, b[i].date) << a[i].name;
                    EXPECT_EQ(a[i].time, b[i].time) << a[i].name;
                    // Files are opened by host_name, each side with its own, since the name DOS
                    // sees need not be the one on the host.
                    EXPECT_EQ(read_file(folder / sub / a[i].host_name), read_file(copy / sub / b[i].host_name));
                }
            }
        }
    }
}

TEST(fat_image, a_folder_too_large_for_a_diskette_is_refused)
{
    dosrun_test::scratch_dir scratch("fatimage");
    fs::path root = scratch.path;
    fs::create_directories(root / "big");
    // 3 x 1024 x 1024 = 3145728 bytes, more than the 2949120 of a 2.88 MB diskette, so no larger
    // diskette format can take the file either.
    std::ofstream(root / "big" / "HUGE.DAT") << std::string(3 * 1024 * 1024, 'h');
    dosrun::image_request r;
    dosrun::image_shape shape;
    std::string error;
    EXPECT_FALSE(dosrun::build_image((root / "big").string(), r, (root / "x.img").string(), &shape, &error));
    EXPECT_NE(error.find("2.88 MB"), std::string::npos) << error;
}

TEST(fat_image, a_run_in_dosbox_sees_the_phantom_and_its_changes_come_back)
{
    dosrun_test::machine m;
    m.describe("[machine]\ndrive = C\n[drive A]\ndir = a\nkind = floppy\nimage = yes\nlabel = ZEMDIST\n"
               "[drive C]\ndir = c\n[drive D]\ndir = d\nimage = yes\nlabel = DATA\n",
               {"a", "c", "d"});
    m.add_probe("c", "PROBE.EXE");
    for (const char* drive : {"a", "d"}) {
        fs::path f = m.root / drive;
        std::ofstream(f / "PHANTOM.DAT");
        std::ofstream(f / "DATA.TXT") << "data";
        std::ofstream(f / "OLD.TXT") << "old";
        std::ofstream(f / "SECRET.SYS") << "s";
        // 27h is the 23h of make_folder with the system bit (4) added.
        sim::record_entry(f.string(), "SECRET.SYS", 0x27, phantom_date, 0);
        fs::create_directories(f / "SUB");
        sim::record_entry(f.string(), "PHANTOM.DAT", 0x20, phantom_date, phantom_time);
    }
    // Each pass makes five separate DOSBox runs. What the pass for A changes must outlast the five
    // runs for D before the folders are checked, and the phantom's time goes through all ten.
    for (const char* d : {"A", "D"}) {
        std::string p = std::string(d) + ":\\";
        dosrun_test::result stat = m.run("PROBE STAT " + p + "PHANTOM.DAT");
        // The probe prints attributes, time and date in this order, in hex.
        EXPECT_EQ(stat.out, "0020 90BF 1ECE\r\n") << d << stat.err;
        // the label is in the image (mtools reads it), but DOSBox 0.74 reports none for an image
        EXPECT_EQ(m.run("PROBE LABEL " + std::string(d)).out, "\r\n") << d;
        EXPECT_EQ(m.run("PROBE STAT " + p + "SECRET.SYS").out, "0027 0000 1ECE\r\n") << d;
        EXPECT_EQ(m.run("PROBE MAKE " + p + "SUB\\NEW.TXT").code, 0);
        EXPECT_EQ(m.run("del " + p + "OLD.TXT").code, 0);
    }
    for (const char* drive : {"a", "d"}) {
        fs::path f = m.root / drive;
        EXPECT_EQ(read_file(f / "SUB" / "NEW.TXT"), "MADE IN DOS") << drive;
        EXPECT_FALSE(fs::exists(f / "OLD.TXT")) << drive;
        sim::host_entry e;
        ASSERT_TRUE(sim::find_host_entry((f / "SUB").string(), "NEW.TXT", &e));
        // The zeros must come back as zeros and not be replaced by the time of the host file.
        EXPECT_EQ(e.date, 0) << drive; // DOSBox 0.74 writes a new file's entry with date and time 0
        EXPECT_EQ(e.time, 0) << drive;
        ASSERT_TRUE(sim::find_host_entry(f.string(), "SECRET.SYS", &e));
        EXPECT_EQ(e.attr, 0x27) << drive;
        ASSERT_TRUE(sim::find_host_entry(f.string(), "PHANTOM.DAT", &e));
        EXPECT_EQ(e.time, phantom_time) << drive;
        EXPECT_EQ(e.date, phantom_date) << drive;
    }
}

// The names of a DOSBox DIR listing, in its order.
std::vector<std::string> listed_names(const std::string& dir_output)
{
    std::vector<std::string> names;
    // at stays on the line break ahead of the next line, so whatever precedes the first break is
    // skipped.
    size_t at = dir_output.find("\r\n");
    while (at != std::string::npos && at + 2 < dir_output.size()) {
        // On a last line without a break, find returns npos; the length is then huge and substr
        // stops at the end of the text.
        std::string line = dir_output.substr(at + 2, dir_output.find("\r\n", at + 2) - at - 2);
        at = dir_output.find("\r\n", at + 2);
        // The heading and the totals begin with a blank or are too short to hold a name; entries
        // begin in the first column.
        if (line.size() < 12 || line[0] == ' ')
            continue;
        std::string base = line.substr(0, 8), ext = line.substr(9, 3);
        // The name fills columns 0 to 7 and the extension 9 to 11, both padded with blanks. For a
        // field of blanks find_last_not_of returns npos, and npos + 1 is 0, so the whole field is
        // erased: BETA with no extension is listed as BETA, without a dot.
        base.erase(base.find_last_not_of(' ') + 1);
        ext.erase(ext.find_last_not_of(' ') + 1);
        names.push_back(ext.empty() ? base : base + "." + ext);
    }
    return names;
}

TEST(fat_image, a_search_on_the_image_returns_the_sims_order)
{
    dosrun_test::machine m;
    m.describe("[drive C]\ndir = c\n[drive D]\ndir = d\nimage = yes\n", {"c", "d/SUBB", "d/BETA"});
    for (const char* f : {"ZETA.TXT", "MID.TXT", "ALPHA.TXT"}) // made out of name order
        std::ofstream(m.root / "d" / f) << f;
    std::vector<std::string> sim_order;
    for (const sim::host_entry& e : sim::list_directory((m.root / "d").string()))
        sim_order.push_back(e.name);
    // The simulator's order is first pinned to a written list. If the comparison with DIR then
    // fails, the image or its listing is at fault, not the expectation.
    ASSERT_EQ(sim_order, (std::vector<std::string>{"ALPHA.TXT", "BETA", "MID.TXT", "SUBB", "ZETA.TXT"}));
    dosrun_test::result r = m.run("dir D:\\");
    EXPECT_EQ(listed_names(r.out), sim_order) << r.out;
}

} // namespace
