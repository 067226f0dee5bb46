// Directory searches of the simulated DOS kernel: order, attribute
// matching, "." and "..", the volume label entry, names the sim hides.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/sim/sim_test_util.h"
#include "tests/support/sim_fixture.h"

namespace {

using simtest::fs::path;
using names = std::vector<std::string>;

// A drive with plain, hidden, system and read-only files, a subdirectory, a
// hidden directory, a lower-case host name, two host names for one DOS
// name, and host names the sim must not show (not 8.3, a link outside).
class search_drive {
public:
    search_drive(const std::string& label)
    {
        path r = dir.path();
        for (const char* n :
             {"A!", "A.B", "AB", "lower.txt", "DUP.TXT", "dup.txt", "HID.DAT", "SYS.DAT", "RO.DAT", "longname.text"})
            simtest::write_host(r / n, n);
        simtest::write_host(dir.sub("SUB") / "INNER.TXT", "inner");
        dir.sub("HIDDIR");
        simtest::fs::create_symlink(outside.path(), r / "LINK");
        simtest::write_host(outside.path() / "SECRET", "secret");
        sim::machine_desc m = simtest::machine({simtest::drive('C', r)});
        m.drives['C'].label = label;
        pc.reset(new test::sim_fixture(m));
        EXPECT_EQ(0, dos_set_attributes("HID.DAT", attr_hidden));
        EXPECT_EQ(0, dos_set_attributes("SYS.DAT", attr_system));
        EXPECT_EQ(0, dos_set_attributes("RO.DAT", attr_read_only));
        EXPECT_EQ(0, dos_set_attributes("HIDDIR", attr_hidden | attr_directory));
    }

private:
    simtest::temp_dir dir, outside;
    std::unique_ptr<test::sim_fixture> pc;
};

struct search_case {
    const char* cwd;
    const char* pattern;
    uint16_t attr;
    names expected;
    int16_t first; // result of find first
};

const search_case search_cases[] = {
    {"\\", "*.*", 0, {"A!", "A.B", "AB", "DUP.TXT", "LOWER.TXT", "RO.DAT"}, 0},
    {"\\", "*.*", attr_hidden, {"A!", "A.B", "AB", "DUP.TXT", "HID.DAT", "LOWER.TXT", "RO.DAT"}, 0},
    {"\\", "*.*", 0x07, {"A!", "A.B", "AB", "DUP.TXT", "HID.DAT", "LOWER.TXT", "RO.DAT", "SYS.DAT"}, 0},
    {"\\", "*.*", attr_directory, {"A!", "A.B", "AB", "DUP.TXT", "LOWER.TXT", "RO.DAT", "SUB"}, 0},
    {"\\",
     "*.*",
     0x17,
     {"A!", "A.B", "AB", "DUP.TXT", "HID.DAT", "HIDDIR", "LOWER.TXT", "RO.DAT", "SUB", "SYS.DAT"},
     0},
    {"\\",
     "*.*",
     0x3F,
     {"A!", "A.B", "AB", "ARCHIVED.ISK", "DUP.TXT", "HID.DAT", "HIDDIR", "LOWER.TXT", "RO.DAT", "SUB", "SYS.DAT"},
     0},
    {"\\", "*.*", attr_volume, {"ARCHIVED.ISK"}, 0},
    {"\\", "*", attr_directory, {"A!", "AB", "SUB"}, 0},
    {"\\", "A?", 0, {"A!", "AB"}, 0},
    {"\\", "*.TXT", 0, {"DUP.TXT", "LOWER.TXT"}, 0},
    {"\\", "lower.TXT", 0, {"LOWER.TXT"}, 0},
    {"\\SUB", "*.*", attr_directory, {".", "..", "INNER.TXT"}, 0},
    {"\\SUB", "*.*", 0, {"INNER.TXT"}, 0},
    {"\\SUB", "*.*", attr_volume, {}, dos_err_no_more_files},
    {"\\", "C:\\SUB\\*.*", 0x16, {".", "..", "INNER.TXT"}, 0},
    {"\\SUB", "..\\A*.*", 0, {"A!", "A.B", "AB"}, 0},
    {"\\", "*.XYZ", 0, {}, dos_err_no_more_files},
    {"\\", "NOSUCH.DAT", 0, {}, dos_err_file_not_found},
    {"\\", "LONGNAME.TEX", 0x17, {}, dos_err_file_not_found}, // the host's longname.text is not 8.3
    {"\\", "LINK", 0x17, {}, dos_err_file_not_found},         // links are not followed
    {"\\", "NODIR\\*.*", 0x17, {}, dos_err_path_not_found},
    {"\\", "LINK\\*.*", 0x17, {}, dos_err_path_not_found},
    {"\\", "Q:*.*", 0, {}, dos_err_invalid_drive},
};

TEST(search, order_and_attributes)
{
    search_drive drive("ARCHIVEDISK");
    for (const search_case& c : search_cases) {
        ASSERT_EQ(0, dos_chdir(c.cwd));
        int16_t first = -1;
        EXPECT_EQ(c.expected, simtest::search_names(c.pattern, c.attr, &first))
            << c.cwd << " " << c.pattern << " attr " << c.attr;
        EXPECT_EQ(c.first, first) << c.cwd << " " << c.pattern << " attr " << c.attr;
    }
}

// The label is the root entry with the label attribute, its characters 9 to
// 11 behind a dot; a drive without one has none.
TEST(search, label_entry)
{
    struct {
        const char* label;
        names expected;
    } cases[] = {
        {"ARCHIVEDISK", {"ARCHIVED.ISK"}},
        {"ZEMDIST", {"ZEMDIST"}},
        {"EIGHTCHR", {"EIGHTCHR"}},
        {"NINECHARS", {"NINECHAR.S"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        search_drive drive(c.label);
        far_ptr where;
        search_record* s = static_cast<search_record*>(conventional_alloc(sizeof(search_record), &where));
        EXPECT_EQ(c.expected, simtest::search_names("C:\\*.*", attr_volume)) << c.label;
        dos_set_dta(where);
        if (!c.expected.empty()) {
            ASSERT_EQ(0, dos_find_first("C:\\*.*", attr_volume));
            EXPECT_EQ(attr_volume, search_attribute(s));
        }
    }
}

// A program may copy the search record and go on from the copy.
TEST(search, copied_record_continues)
{
    search_drive drive("");
    far_ptr a_at, b_at;
    search_record* a = static_cast<search_record*>(conventional_alloc(sizeof(search_record), &a_at));
    search_record* b = static_cast<search_record*>(conventional_alloc(sizeof(search_record), &b_at));
    dos_set_dta(a_at);
    ASSERT_EQ(0, dos_find_first("*.*", 0));
    ASSERT_EQ(0, dos_find_next()); // A.B
    std::memcpy(b, a, sizeof *a);
    ASSERT_EQ(0, dos_find_next());
    EXPECT_STREQ("AB", search_name(a));
    dos_set_dta(b_at);
    ASSERT_EQ(0, dos_find_next());
    EXPECT_STREQ("AB", search_name(b));
}

// Created host names are upper case; a name given in lower case finds the
// host's lower-case file.
TEST(search, created_names_are_upper_case)
{
    test::sim_fixture f;
    simtest::write_host(f.root() / "mixed.Txt", "host");
    uint16_t h = 0;
    ASSERT_EQ(0, dos_create("new.dat", 0, &h));
    dos_close(h);
    ASSERT_EQ(0, dos_mkdir("newdir"));
    EXPECT_TRUE(simtest::fs::is_regular_file(f.root() / "NEW.DAT"));
    EXPECT_TRUE(simtest::fs::is_directory(f.root() / "NEWDIR"));
    ASSERT_EQ(0, dos_open("MIXED.TXT", open_read, &h));
    char buf[8] = {};
    uint16_t got = 0;
    dos_read(h, buf, sizeof buf, &got);
    dos_close(h);
    EXPECT_EQ("host", std::string(buf, got));
    EXPECT_EQ((names{"MIXED.TXT", "NEW.DAT", "NEWDIR"}), simtest::search_names("*.*", attr_directory));
}

// A transfer area anywhere a program can point: the search record is
// written and read through its far address, so one that runs past the end
// of its segment (or of the first megabyte) wraps within the segment as the
// processor's offsets do.
TEST(search, transfer_area_at_any_address)
{
    const far_ptr places[] = {
        {0x0000, 0x5000},
        {0xFFF0, 0xFFFF}, // the record would run past the end of memory
        {0xFFE0, 0xFFFF},
        {0xFFFF, 0xFFFF},
    };
    for (const far_ptr at : places) {
        test::sim_fixture f;
        simtest::write_host(f.root() / "ONE.DAT", "1");
        simtest::write_host(f.root() / "TWO.DAT", "22");
        dos_set_dta(at);
        auto name_at = [&f, at]() { return f.pc().peek_text(far_add(at, 30), 13); };
        auto size_at = [&f, at]() { return f.pc().peek16(far_add(at, 26)); };
        ASSERT_EQ(0, dos_find_first("*.DAT", 0)) << at.seg << ":" << at.off;
        EXPECT_EQ("ONE.DAT", name_at()) << at.seg << ":" << at.off;
        EXPECT_EQ(1, size_at()) << at.seg << ":" << at.off;
        ASSERT_EQ(0, dos_find_next()) << at.seg << ":" << at.off;
        EXPECT_EQ("TWO.DAT", name_at()) << at.seg << ":" << at.off;
        EXPECT_EQ(2, size_at()) << at.seg << ":" << at.off;
        EXPECT_EQ(dos_err_no_more_files, dos_find_next()) << at.seg << ":" << at.off;
    }
}

} // namespace
