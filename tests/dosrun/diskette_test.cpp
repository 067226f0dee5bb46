// The distribution diskettes as built: 1.44 MB FAT12 images labelled
// ZEMDIST with the installer's files and the nine distribution files in
// their order; the programs are the built ones where the DOS target built
// them; ZOZOZUVU.EXE from the diskette runs in DOSBox.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/dosrun/dosrun_support.h"

namespace {

namespace fs = std::filesystem;
using dosrun_test::mtools;
using dosrun_test::read_file;

// Both images are read in two ways: as raw bytes for the size and the FAT type, and through mtools
// for the label, the directory and the contents. Each row of the table pairs an image with the
// built program it carries as INSTALL.EXE, so one loop checks both. The second test takes a
// program out of an image and runs it through dosrun.
struct edition {
    const char* image;
    const char* installer; // built as
};

const edition editions[] = {{"ZEMDIST.IMG", "INSTALL.EXE"}, {"ZEMDISTS.IMG", "INSTALLS.EXE"}};

TEST(diskette, holds_the_distribution_in_its_order)
{
    for (const edition& e : editions) {
        std::string img = std::string(DOS_DIR) + "/" + e.image;
        // 80 tracks x 2 sides x 18 sectors x 512 bytes = 1474560.
        EXPECT_EQ(fs::file_size(img), 1474560u) << e.image;
        // The type field at 36h of the boot sector is eight characters wide, so the three blanks
        // belong to it.
        EXPECT_EQ(read_file(img).substr(0x36, 8), "FAT12   ") << e.image;
        EXPECT_NE(mtools("mlabel -s -i " + img + " ::").find("Volume label is ZEMDIST"), std::string::npos);
        // Comparing the whole listing fails on a file too many or out of order, not only on a
        // missing one.
        EXPECT_EQ(mtools("mdir -b -i " + img + " ::"),
                  "::/INSTALL.EXE\n::/AUTOEXEC.BAT\n::/CONFIG.SYS\n::/ZOZOZUVU.EXE\n::/ZEM2DISK.EXE\n"
                  "::/ZEM.EXE\n::/ZEMWATCH.EXE\n::/ZEMMENUS.EXE\n::/ZEM.HLP\n::/ZEMWHAT.EXE\n"
                  "::/ZEM2TAPE.EXE\n::/ZEMUTIL.EXE\n")
            << e.image;
        EXPECT_EQ(mtools("mtype -i " + img + " ::/AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH A:\\\r\nZOZOZUVU\r\n");
        EXPECT_EQ(mtools("mtype -i " + img + " ::/CONFIG.SYS"), "FILES=20\r\nBUFFERS=20\r\n");
        EXPECT_EQ(mtools("mtype -i " + img + " ::/ZEM.HLP"),
                  "VELMORA-STANDIN\r\nZEM.HLP of the distribution diskette\r\n");
        EXPECT_EQ(mtools("mtype -i " + img + " ::/ZOZOZUVU.EXE"), read_file(std::string(DOS_DIR) + "/ZOZOZUVU.EXE"));
        struct program {
            const char* on_diskette;
            const char* built;
        };
        for (program p : {program{"INSTALL.EXE", e.installer}, program{"ZEMWATCH.EXE", "ZEMWATCH.EXE"}}) {
            std::string built = std::string(DOS_DIR) + "/" + p.built;
            std::string held = mtools("mtype -i " + img + " ::/" + p.on_diskette);
            // rfind with position 0 matches only at the very start, so a program not built must
            // begin with the marker line.
            if (fs::exists(built))
                EXPECT_EQ(held, read_file(built)) << e.image << " " << p.on_diskette;
            else
                EXPECT_EQ(held.rfind("VELMORA-STANDIN\r\n", 0), 0u) << e.image << " " << p.on_diskette;
        }
    }
}

TEST(diskette, its_zozozuvu_runs_in_dosbox)
{
    dosrun_test::machine m;
    m.describe("[machine]\ndrive = A\n[drive A]\ndir = a\nkind = floppy\nimage = yes\nlabel = ZEMDIST\n", {"a"});
    std::string img = std::string(DOS_DIR) + "/ZEMDIST.IMG";
    // describe has made folder a by now; dosrun builds the diskette for drive A from it.
    mtools("mcopy -i " + img + " ::/ZOZOZUVU.EXE " + (m.root / "a").string() + "/");
    dosrun_test::result r = m.run("ZOZOZUVU.EXE");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "ZOZOZUVU stand-in of the test distribution\r\n");
}

} // namespace
