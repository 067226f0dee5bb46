// Drives of the simulated DOS kernel: the errors of invalid drives, missing
// paths and empty diskette drives, write-protected diskettes, full disks.
#include <gtest/gtest.h>

#include <functional>

#include "sim/kernel/kernel.h"
#include "tests/sim/sim_test_util.h"
#include "tests/support/sim_fixture.h"

namespace {

using simtest::fs::path;

// C fixed with a subdirectory, A a diskette, B an empty diskette drive, F a
// network drive.
class drives {
public:
    // Lays out the four drives and starts the PC. The tables below rely on C being the current
    // drive: names without a letter, such as SUB or F.TXT, mean its root directory. floppy_free
    // sets the free space of A in bytes, whatever files are already on it.
    explicit drives(bool write_protected = false, uint64_t floppy_free = 1457664)
    {
        simtest::write_host(dir.sub("c/sub") / "file.txt", "file");
        simtest::write_host(dir.path() / "c" / "F.TXT", "f");
        simtest::write_host(dir.sub("a") / "OLD.TXT", "old");
        // A directory without files, so that a refused rmdir on A can be put down to the write
        // protection and not to its contents. It also serves as A's current directory in the test
        // of directories per drive.
        dir.sub("a/EMPTY");
        dir.sub("f");
        sim::drive_desc a = simtest::drive('A', dir.path() / "a", sim::drive_kind::floppy);
        a.write_protected = write_protected;
        a.free = floppy_free;
        // B is described but holds no diskette, which must give not ready. A letter with no
        // description at all, such as Q, gives invalid drive instead.
        sim::drive_desc b = simtest::drive('B', "", sim::drive_kind::floppy);
        b.present = false;
        sim::machine_desc m = simtest::machine({simtest::drive('C', dir.path() / "c"), a, b,
                                                simtest::drive('F', dir.path() / "f", sim::drive_kind::network)});
        pc.reset(new test::sim_fixture(m));
    }
    path floppy() const { return dir.path() / "a"; }
    sim::pc& machine() { return pc->pc(); }

private:
    // Stands before pc so that the PC is destroyed first, while its drive directories still exist.
    simtest::temp_dir dir;
    std::unique_ptr<test::sim_fixture> pc;
};

// One call and the error it must return. The call is kept as a function because the table is built
// once, and the call has to run later, on the PC the test has made.
struct error_case {
    const char* what;
    std::function<int16_t()> call;
    int16_t expected;
};

// Gives the error of the create; the handle is closed just when there is one. A create that
// succeeds leaves an empty file behind.
int16_t create_close(const char* name)
{
    uint16_t h = 0;
    int16_t err = dos_create(name, 0, &h);
    if (err == 0)
        dos_close(h);
    return err;
}

// The cases run in turn on one machine, so each has to leave the files and current directories as
// it found them. Refused calls do so by themselves; a case that needs a change first has to undo
// it.
const std::vector<error_case>& error_cases()
{
    static const std::vector<error_case> cases = {
        {"open on an undescribed drive", [] { return simtest::open_close("Q:X.DAT", open_read); },
         dos_err_invalid_drive},
        {"create on an undescribed drive", [] { return create_close("Q:\\X.DAT"); }, dos_err_invalid_drive},
        {"search an undescribed drive", [] { return dos_find_first("Q:\\*.*", 0); }, dos_err_invalid_drive},
        {"chdir on an undescribed drive", [] { return dos_chdir("Q:\\"); }, dos_err_invalid_drive},
        {"attributes on an undescribed drive",
         [] {
             uint8_t a;
             return dos_get_attributes("Q:X", &a);
         },
         dos_err_invalid_drive},
        {"cwd of an undescribed drive",
         [] {
             char b[64];
             // Drive numbers count from 1 for A here, so 17 is Q.
             return dos_get_cwd(17, b);
         },
         dos_err_invalid_drive},
        {"open on an empty diskette drive", [] { return simtest::open_close("B:X.DAT", open_read); },
         dos_err_not_ready},
        {"search an empty diskette drive", [] { return dos_find_first("B:\\*.*", attr_volume); }, dos_err_not_ready},
        {"create on an empty diskette drive", [] { return create_close("B:\\X.DAT"); }, dos_err_not_ready},
        {"open in a missing directory", [] { return simtest::open_close("C:\\NODIR\\X.DAT", open_read); },
         dos_err_path_not_found},
        {"open a missing file", [] { return simtest::open_close("C:\\X.DAT", open_read); }, dos_err_file_not_found},
        {"open a directory", [] { return simtest::open_close("C:\\SUB", open_read); }, dos_err_access_denied},
        {"chdir to a missing directory", [] { return dos_chdir("NODIR"); }, dos_err_path_not_found},
        {"chdir to a file", [] { return dos_chdir("C:\\SUB\\FILE.TXT"); }, dos_err_path_not_found},
        {"chdir above the root", [] { return dos_chdir("\\.."); }, dos_err_path_not_found},
        {"open above the root", [] { return simtest::open_close("..\\..\\F.TXT", open_read); }, dos_err_path_not_found},
        {"create a name DOS refuses", [] { return create_close("C:\\BAD|NAME"); }, dos_err_path_not_found},
        {"create new over a file",
         [] {
             uint16_t h;
             // A plain create would empty the existing file. Create new refuses it, and that
             // difference is what the case is about.
             return dos_create_new("F.TXT", 0, &h);
         },
         dos_err_file_exists},
        {"mkdir over a directory", [] { return dos_mkdir("SUB"); }, dos_err_access_denied},
        {"mkdir in a missing directory", [] { return dos_mkdir("NODIR\\NEW"); }, dos_err_path_not_found},
        {"rmdir of a directory with files", [] { return dos_rmdir("SUB"); }, dos_err_access_denied},
        {"rmdir of a missing directory", [] { return dos_rmdir("NODIR"); }, dos_err_path_not_found},
        {"rmdir of the current directory",
         [] {
             // SUB has to be current for this error; otherwise its file would give access denied,
             // as in the case above. The result is kept while the directory goes back to the root,
             // since later cases name SUB and F.TXT from there.
             dos_chdir("SUB");
             int16_t e = dos_rmdir("C:\\SUB");
             dos_chdir("\\");
             return e;
         },
         dos_err_current_directory},
        {"delete a directory", [] { return dos_delete("SUB"); }, dos_err_access_denied},
        {"delete a missing file", [] { return dos_delete("NOSUCH"); }, dos_err_file_not_found},
        {"delete with wildcards", [] { return dos_delete("*.TXT"); }, dos_err_file_not_found},
        {"rename to another drive", [] { return dos_rename("C:\\F.TXT", "F:\\F.TXT"); }, dos_err_not_same_device},
        {"rename over a file", [] { return dos_rename("F.TXT", "SUB\\FILE.TXT"); }, dos_err_access_denied},
        {"rename a missing file", [] { return dos_rename("NOSUCH", "OTHER"); }, dos_err_file_not_found},
        {"move a directory", [] { return dos_rename("SUB", "SUB\\X"); }, dos_err_access_denied},
        {"rename into a missing directory", [] { return dos_rename("F.TXT", "NODIR\\F.TXT"); }, dos_err_path_not_found},
    };
    return cases;
}

TEST(drive_errors, invalid_drive_path_and_not_ready)
{
    // One machine for the whole table; what names the case when one fails.
    drives d;
    for (const error_case& c : error_cases())
        EXPECT_EQ(c.expected, c.call()) << c.what;
}

// Selecting an undescribed drive leaves the current drive; free space of an
// undescribed or empty drive is refused; a missing path component resolves
// without regard to case.
TEST(drive_errors, select_free_space_and_resolve)
{
    drives d;
    // Selecting counts from 0 for A, so 16 is Q, 2 is C and 5 is F. The call returns nothing to
    // check, so the current drive is read back instead.
    dos_select_drive(16);
    EXPECT_EQ(2, dos_current_drive());
    dos_select_drive(5);
    EXPECT_EQ(5, dos_current_drive());
    // Back to C, because the relative names further down are resolved on the current drive.
    dos_select_drive(2);
    uint16_t spc, avail, bps, total;
    // Here the count starts at 1 for A and 0 means the current drive: 17 is Q, 2 is the empty B,
    // and 0 is C.
    EXPECT_FALSE(dos_disk_free(17, &spc, &avail, &bps, &total));
    EXPECT_FALSE(dos_disk_free(2, &spc, &avail, &bps, &total));
    EXPECT_TRUE(dos_disk_free(0, &spc, &avail, &bps, &total));
    // The free space reported for C must stay below 2 GB, which a signed 32-bit byte count can
    // still hold. The cast makes the product 64 bits wide, so the check itself cannot wrap.
    EXPECT_LT(static_cast<uint64_t>(avail) * spc * bps, 0x80000000ull);
    std::string dos_path, host_path;
    // The DOS path comes back in upper case, while the host path has to lead to the files really
    // stored as sub/file.txt. Reading the contents proves that it does.
    ASSERT_EQ(0, sim::resolve_path(d.machine(), "c:\\sub\\file.txt", &dos_path, &host_path));
    EXPECT_EQ("C:\\SUB\\FILE.TXT", dos_path);
    EXPECT_EQ("file", simtest::read_host(host_path));
    // The last component may be missing, as a create needs, and a relative name is completed from
    // C's root. Two lines down a missing directory in front of it is still an error.
    ASSERT_EQ(0, sim::resolve_path(d.machine(), "sub\\new.txt", &dos_path, &host_path));
    EXPECT_EQ("C:\\SUB\\NEW.TXT", dos_path);
    EXPECT_EQ(dos_err_path_not_found, sim::resolve_path(d.machine(), "nodir\\new.txt", &dos_path, &host_path));
    EXPECT_EQ(dos_err_invalid_drive, sim::resolve_path(d.machine(), "Q:X", &dos_path, &host_path));
}

// Changing a drive's directory leaves the current drive; each drive keeps
// its own current directory.
TEST(drive_errors, current_directory_per_drive)
{
    drives d;
    // Sets A's directory while C stays current. The next call has no letter, so it changes C's.
    ASSERT_EQ(0, dos_chdir("A:\\EMPTY"));
    ASSERT_EQ(0, dos_chdir("SUB"));
    char buf[64];
    EXPECT_EQ(2, dos_current_drive());
    // Asked by number, 1 for A and 0 for the current drive. The answer has neither the drive
    // letter nor a leading backslash.
    ASSERT_EQ(0, dos_get_cwd(1, buf));
    EXPECT_STREQ("EMPTY", buf);
    ASSERT_EQ(0, dos_get_cwd(0, buf));
    EXPECT_STREQ("SUB", buf);
    EXPECT_EQ(dos_err_file_not_found, simtest::open_close("A:OLD.TXT", open_read)); // A:\EMPTY\OLD.TXT
    // The same drive-relative start with one step up: from A:\EMPTY the name leads to the root,
    // where OLD.TXT is.
    EXPECT_EQ(0, simtest::open_close("A:..\\OLD.TXT", open_read));
}

// ---- write protection ------------------------------------------------------------

const std::vector<error_case>& protected_cases()
{
    // Mostly calls that would succeed on a writable diskette, so the protection is what stops
    // them. The read at the end is the counterpart and must still work.
    static const std::vector<error_case> cases = {
        {"create", [] { return create_close("A:\\NEW.TXT"); }, dos_err_write_protect},
        {"create over a file", [] { return create_close("A:\\OLD.TXT"); }, dos_err_write_protect},
        {"create new",
         [] {
             uint16_t h;
             return dos_create_new("A:\\NEW.TXT", 0, &h);
         },
         dos_err_write_protect},
        {"temporary file",
         [] {
             // Holds the directory on entry; DOS adds the name it makes up to the same buffer,
             // which therefore needs room beyond the three characters.
             char t[32] = "A:\\";
             uint16_t h;
             return dos_create_temp(t, 0, &h);
         },
         dos_err_write_protect},
        {"mkdir", [] { return dos_mkdir("A:\\NEW"); }, dos_err_write_protect},
        {"rmdir", [] { return dos_rmdir("A:\\EMPTY"); }, dos_err_write_protect},
        {"delete", [] { return dos_delete("A:\\OLD.TXT"); }, dos_err_write_protect},
        {"rename", [] { return dos_rename("A:\\OLD.TXT", "A:\\NEW.TXT"); }, dos_err_write_protect},
        {"attributes", [] { return dos_set_attributes("A:\\OLD.TXT", attr_hidden); }, dos_err_write_protect},
        {"write",
         [] {
             uint16_t h = 0, n = 0;
             // The refusal may come from the open or from the write; either way its error is what
             // the case returns.
             if (int16_t e = dos_open("A:\\OLD.TXT", open_read_write, &h))
                 return e;
             int16_t e = dos_write(h, "new", 3, &n);
             dos_close(h);
             return e;
         },
         dos_err_write_protect},
        {"zero-byte write",
         [] {
             uint16_t h = 0, n = 0;
             dos_open("A:\\OLD.TXT", open_write, &h);
             // A write of no bytes sets the file's length to the current position. At position 0
             // it would empty OLD.TXT, so it counts as a change although it carries no data.
             int16_t e = dos_write(h, "", 0, &n);
             dos_close(h);
             return e;
         },
         dos_err_write_protect},
        {"set date and time",
         [] {
             uint16_t h = 0;
             dos_open("A:\\OLD.TXT", open_read, &h);
             // The handle is open for reading, yet a new date and time would have to be stored on
             // the diskette, so this is refused too.
             int16_t e = dos_set_file_time(h, 0x1ECE, 0x901F);
             dos_close(h);
             return e;
         },
         dos_err_write_protect},
        {"read",
         [] {
             uint16_t h = 0, n = 0;
             char buf[8];
             dos_open("A:\\OLD.TXT", open_read, &h);
             int16_t e = dos_read(h, buf, sizeof buf, &n);
             dos_close(h);
             // OLD.TXT holds three bytes. A different count turns into -1, so a short read cannot
             // pass as success.
             return n == 3 ? e : int16_t(-1);
         },
         0},
    };
    return cases;
}

TEST(write_protection, refuses_every_change_and_the_host_stays_as_it_was)
{
    drives d(true);
    // One snapshot before the first case and one comparison after the last: nothing is restored in
    // between, so a change made by one of the cases shows at the end.
    std::string before = simtest::host_snapshot(d.floppy());
    for (const error_case& c : protected_cases())
        EXPECT_EQ(c.expected, c.call()) << c.what;
    EXPECT_EQ(before, simtest::host_snapshot(d.floppy()));
}

// ---- full disks ------------------------------------------------------------------

uint16_t available_clusters(uint8_t drive)
{
    // Also checks that a cluster is one sector of 512 bytes, since the cluster counts in the tests
    // below are worked out from that size.
    uint16_t spc = 0, avail = 0, bps = 0, total = 0;
    EXPECT_TRUE(dos_disk_free(drive, &spc, &avail, &bps, &total));
    EXPECT_EQ(1, spc);
    EXPECT_EQ(512, bps);
    return avail;
}

// writes and stored go in pairs, so they need the same length. Each case starts with 2048 free
// bytes, which are 4 clusters.
struct full_case {
    const char* what;
    std::vector<uint16_t> writes; // sizes written in turn to one new file
    std::vector<uint16_t> stored; // what each stored
    uint16_t clusters_left;       // of 4
};

// Space goes in whole clusters: 513 bytes take two. Of 3000 bytes the 2048 that fit are stored,
// and the next write gets 0. After 2000 bytes the four clusters are taken but 48 bytes of the last
// are unused: the first 40 fit, and the second 40 are cut to 8.
const full_case full_cases[] = {
    {"one byte takes a cluster", {1}, {1}, 3},
    {"a cluster exactly", {512}, {512}, 3},
    {"one byte more", {513}, {513}, 2},
    {"what fits, then nothing", {3000, 10}, {2048, 0}, 0},
    {"small writes fill the last cluster", {2000, 40, 40}, {2000, 40, 8}, 0},
};

TEST(disk_full, writes_store_what_fits_in_whole_clusters)
{
    for (const full_case& c : full_cases) {
        // A new diskette for each case, so that the counts start from 4 again.
        drives d(false, 2048);
        ASSERT_EQ(4, available_clusters(1)) << c.what;
        uint16_t h = 0;
        ASSERT_EQ(0, dos_create("A:\\FULL.DAT", 0, &h));
        std::string data(4096, 'd');
        for (size_t i = 0; i < c.writes.size(); i++) {
            // Preset to a size that no case expects, so a count that was not stored is noticed.
            uint16_t stored = 0xFFFF;
            // A full disk is no error here: the call returns 0 even when it stores less or
            // nothing. The caller learns of it just by comparing the stored count with the size
            // asked for.
            EXPECT_EQ(0, dos_write(h, data.data(), c.writes[i], &stored)) << c.what;
            EXPECT_EQ(c.stored[i], stored) << c.what << ", write " << i;
        }
        dos_close(h);
        EXPECT_EQ(c.clusters_left, available_clusters(1)) << c.what;
        // Done after the close and the count, to show that the clusters come back in full.
        ASSERT_EQ(0, dos_delete("A:\\FULL.DAT"));
        EXPECT_EQ(4, available_clusters(1)) << c.what << ": a delete gives the clusters back";
    }
}

// Truncation and directories take and give clusters too.
TEST(disk_full, truncate_and_directories)
{
    drives d(false, 2048);
    uint16_t h = 0, stored = 0;
    uint32_t pos = 0;
    ASSERT_EQ(0, dos_create("A:\\T.DAT", 0, &h));
    std::string data(1500, 't');
    // 1500 bytes need three clusters, as two hold just 1024, so one of the four is left.
    dos_write(h, data.data(), 1500, &stored);
    EXPECT_EQ(1, available_clusters(1));
    // The write of no bytes at position 100 cuts the file there. 100 bytes need one cluster, so
    // two come back and three are free.
    dos_seek(h, seek_set, 100, &pos);
    dos_write(h, "", 0, &stored);
    EXPECT_EQ(3, available_clusters(1));
    dos_close(h);
    // A directory takes one cluster of its own even when empty, and rmdir gives it back: 3, 2,
    // then 3 again.
    ASSERT_EQ(0, dos_mkdir("A:\\D"));
    EXPECT_EQ(2, available_clusters(1));
    ASSERT_EQ(0, dos_rmdir("A:\\D"));
    EXPECT_EQ(3, available_clusters(1));
}

// ---- names that do not fit DOS's 128 bytes ----------------------------------------

// A name is an ASCIZ string of at most 128 bytes with its NUL. One without a
// NUL in those bytes is refused as a whole (3); it never stands for the
// shorter name its first 128 characters spell.
std::string padded(int dots, const char* name)
{
    // The components lead nowhere, so the name still means a file in the root; they just add
    // length. The total is 1 + 2 * dots + the length of name: 59 dots and DATA.BAK make 127.
    std::string s = "\\";
    for (int i = 0; i < dots; i++)
        s += ".\\";
    return s + name;
}

// The four calls share one expected value, so a name is either usable by them all or refused by
// them all.
struct long_name_case {
    int dots;         // ".\" components in front of the name
    const char* name; // last component
    int16_t expected; // of open, attributes, find first, delete
};

// The last row has 168 characters. Its first 128 end among the dots, before the file name begins,
// and it is refused like the others.
const long_name_case long_name_cases[] = {
    {59, "DATA.BAK", 0},                       // 127 characters: fits with its NUL
    {59, "DATA.BAKX", dos_err_path_not_found}, // 128: no room for the NUL ("DATA.BAK" by truncation)
    {60, "DATA.BAK", dos_err_path_not_found},  // 129: its first 128 spell "DATA.BA"
    {80, "DATA.BA", dos_err_path_not_found},
};

TEST(drive_errors, name_without_nul_in_its_first_128_bytes)
{
    for (const long_name_case& c : long_name_cases) {
        // A new machine for each name, because the row that fits deletes DATA.BAK.
        test::sim_fixture f;
        simtest::write_host(f.root() / "DATA.BAK", "bak");
        // Both files exist so that a name cut short would find something: 128 characters cut by
        // one spell DATA.BAK, and 129 cut by one spell DATA.BA. A missing file would hide such a
        // mistake behind an error.
        simtest::write_host(f.root() / "DATA.BA", "ba");
        std::string name = padded(c.dots, c.name);
        uint8_t attr = 0;
        EXPECT_EQ(c.expected, simtest::open_close(name.c_str(), open_read)) << name.size();
        EXPECT_EQ(c.expected, dos_get_attributes(name.c_str(), &attr)) << name.size();
        EXPECT_EQ(c.expected, dos_find_first(name.c_str(), 0)) << name.size();
        // The delete comes last because the other three calls need the file it removes.
        EXPECT_EQ(c.expected, dos_delete(name.c_str())) << name.size();
        // No row names DATA.BA within the limit, so it must survive each of them. DATA.BAK must be
        // gone exactly when the name was accepted.
        EXPECT_TRUE(simtest::fs::exists(f.root() / "DATA.BA")) << name.size();
        EXPECT_EQ(c.expected != 0, simtest::fs::exists(f.root() / "DATA.BAK")) << name.size();
    }
}

} // namespace
