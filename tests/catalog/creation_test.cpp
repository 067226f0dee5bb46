// A new catalog on the simulated PC: the configuration and volume records at
// their bytes, the directory records and keys, the default rules, and the
// failures of creation.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "catalog/catalog.h"
#include "tests/catalog/catalog_machine.h"

namespace catalog_test {
namespace {

std::string id_of(const char* path) { return std::to_string(directory_hash(path)); }

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// "dir ID PATH" lines without their positions, and the positions by path.
std::vector<std::string> directories(const std::string& dump, std::map<std::string, long>* positions = nullptr)
{
    std::vector<std::string> out;
    for (const std::string& line : lines_with(dump, "dir ")) {
        size_t at = line.rfind(" @");
        out.push_back(line.substr(0, at));
        if (positions) {
            std::string path = line.substr(line.find(' ', 4) + 1, at - line.find(' ', 4) - 1);
            (*positions)[path] = std::stol(line.substr(at + 2));
        }
    }
    return sorted(out);
}

std::vector<uint8_t> bytes_at(const std::string& file, size_t offset, size_t n)
{
    return std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + n);
}

TEST(catalog_creation, configuration_record_at_518)
{
    catalog_machine m;
    ASSERT_EQ(m.probe("create", "abc").code, 0) << m.output();
    EXPECT_NE(m.output().find("id ABC\n"), std::string::npos) << "the caller's text is upper case afterwards";
    std::string asdb = file_bytes(m.zem() / "ASDB.PAC");
    ASSERT_GE(asdb.size(), 518u + 272u);
    std::vector<uint8_t> want(272, 0);
    auto word = [&](size_t at, uint16_t v) { want[at] = v & 0xFF, want[at + 1] = v >> 8; };
    auto text = [&](size_t at, const std::string& t) { std::copy(t.begin(), t.end(), want.begin() + at); };
    word(0, 1), word(2, 2), word(4, 0xBAD0), word(8, 1008);
    want[10] = 2, want[11] = 1, want[13] = 'y';
    word(16, 1080), word(18, 1110), word(22, 900), word(24, 10);
    want[26] = 0xFF;
    text(27, "zem2tape /a /q");
    text(67, "F:\\ZEM\\zem_log");
    want[107] = 1, want[108] = 7, want[109] = 'e', want[110] = 'y';
    word(114, 1);
    // 1995-06-14 18:05:00 EDT is 22:05:00 UTC.
    const uint32_t created = 803167500;
    word(128, created >> 16);
    word(142, 3);
    word(182, created & 0xFFFF), word(184, created >> 16);
    word(196, 55);
    text(222, "ABC");
    text(245, "ynpnynn");
    EXPECT_EQ(bytes_at(asdb, 518, 272), want);
}

TEST(catalog_creation, volume_record_on_netware_and_local_drives)
{
    struct {
        bool netware;
        const char* label;
        uint8_t kind;
        char letter;
        const char* server;
    } cases[] = {
        {true, "SYS", 20, 'F', "ONE"},
        {false, "DATA", 2, 'C', ""},
        {false, "", 2, 'C', ""},
    };
    for (const auto& c : cases) {
        catalog_machine m(c.netware, c.label);
        ASSERT_EQ(m.probe("create", "Ab1").code, 0) << m.output();
        std::string asdb = file_bytes(m.zem() / "ASDB.PAC");
        // The volume record follows the configuration record and its area header.
        std::vector<uint8_t> want(78, 0);
        want[0] = c.kind, want[2] = 1, want[4] = 1, want[6] = c.letter;
        std::string id = "AB1";
        std::copy(id.begin(), id.end(), want.begin() + 7);
        std::string label = c.label, server = c.server;
        std::copy(label.begin(), label.end(), want.begin() + 16);
        std::copy(server.begin(), server.end(), want.begin() + 29);
        ASSERT_GE(asdb.size(), 796u + 78u);
        EXPECT_EQ(bytes_at(asdb, 796, 78), want) << c.label;
    }
}

TEST(catalog_creation, directory_records_keys_and_write_order)
{
    catalog_machine m;
    m.make_dirs({"SYSTEM", "PUBLIC", "DATA/LEDGER", "USERS/ANNA", "USERS/LONGNAME.DIR"});
    ASSERT_EQ(m.probe("create", "abc").code, 0) << m.output();
    m.clear_output();
    ASSERT_EQ(m.probe("dump").code, 0) << m.output();

    const char* paths[] = {"ABC:ONE\\SYS",
                           "ABC:ONE",
                           "A",
                           "\\",
                           "\\ZEM",
                           "\\SYSTEM",
                           "\\PUBLIC",
                           "\\LOGIN",
                           "\\MAIL",
                           "\\DATA",
                           "\\DATA\\LEDGER",
                           "\\USERS",
                           "\\USERS\\ANNA",
                           "\\USERS\\LONGNAME.DIR"};
    std::set<uint16_t> hashes;
    std::vector<std::string> want;
    for (const char* p : paths) {
        hashes.insert(directory_hash(p));
        want.push_back("dir " + id_of(p) + " " + p);
    }
    ASSERT_EQ(hashes.size(), std::size(paths)) << "the fixture's paths must not collide";
    std::map<std::string, long> at;
    EXPECT_EQ(directories(m.output(), &at), sorted(want));

    // Key 18: parent id, leaf (cut to 12), own id; none for "\" and "A".
    std::vector<std::string> leaves = {
        "leaf " + id_of("ABC:ONE") + " SYS " + id_of("ABC:ONE\\SYS"),
        "leaf " + id_of("A") + " BC:ONE " + id_of("ABC:ONE"),
        "leaf 92 ZEM " + id_of("\\ZEM"),
        "leaf 92 SYSTEM " + id_of("\\SYSTEM"),
        "leaf 92 PUBLIC " + id_of("\\PUBLIC"),
        "leaf 92 LOGIN " + id_of("\\LOGIN"),
        "leaf 92 MAIL " + id_of("\\MAIL"),
        "leaf 92 DATA " + id_of("\\DATA"),
        "leaf " + id_of("\\DATA") + " LEDGER " + id_of("\\DATA\\LEDGER"),
        "leaf 92 USERS " + id_of("\\USERS"),
        "leaf " + id_of("\\USERS") + " ANNA " + id_of("\\USERS\\ANNA"),
        "leaf " + id_of("\\USERS") + " LONGNAME.DIR " + id_of("\\USERS\\LONGNAME.DIR"),
    };
    EXPECT_EQ(sorted(lines_with(m.output(), "leaf ")), sorted(leaves));

    // Records in the order written: the volume path before its ancestors,
    // then the rules' directories, then the walk in directory order.
    for (size_t i = 1; i < std::size(paths); i++)
        EXPECT_LT(at[paths[i - 1]], at[paths[i]]) << paths[i - 1] << " before " << paths[i];

    // The root's record: 4 bytes, 0, 0, "\", terminator.
    std::string avpa = file_bytes(m.zem() / "AVPA.PAC");
    long root = at["\\"];
    EXPECT_EQ(bytes_at(avpa, root, 4), (std::vector<uint8_t>{0, 0, '\\', 0}));
    EXPECT_EQ(bytes_at(avpa, root - 2, 2), (std::vector<uint8_t>{4, 0})) << "record length";
}

TEST(catalog_creation, default_rules)
{
    const std::string fd = "2147483645", ff = "2147483647";
    auto rule = [](const char* dir, const std::string& key, const std::string& text, int specificity,
                   const std::string& a, const std::string& b, const std::string& c) {
        return "rule " + id_of(dir) + " [" + key + "] " + text + " " + std::to_string(specificity) + " " + a + " " + b +
               " " + c;
    };
    std::vector<std::string> local = {
        rule("\\", "", "*.*", 0, "0", "3628800", "7257600"),
        rule("\\", "COMMAND.COM", "COMMAND.COM", 0, "0", "3628800", fd),
        rule("\\", "AUTOEXEC.BAT", "AUTOEXEC.BAT", 0, "0", "3628800", fd),
        rule("\\", "*.SYS", "*.SYS", 0, "0", "3628800", fd),
        rule("\\", "IBM*.COM", "IBM*.COM", 0, "0", "0", fd),
        rule("\\ZEM", "", "*.EXE", 3, "0", "3628800", fd),
        rule("\\ZEM", "", "AS*.PAC", 5, fd, ff, fd),
        rule("\\ZEM", "", "AV*.PAC", 5, "-1", ff, fd),
        rule("\\ZEM", "", "TMP*", 3, fd, fd, fd),
        rule("\\ZEM", "", "COMMANDS", 8, fd, fd, fd),
    };
    std::vector<std::string> netware = local;
    for (const std::string& r : {
             rule("\\", "", "DIRSTAMP.SYS", 11, fd, fd, fd),
             rule("\\SYSTEM", "", "*.*", 0, "0", "604800", ff),
             rule("\\SYSTEM", "", "Q$*", 2, fd, fd, fd),
             rule("\\SYSTEM", "", "NET$*", 4, fd, fd, fd),
             rule("\\SYSTEM", "", "NET$B*.SYS", 8, "-1", ff, fd),
             rule("\\PUBLIC", "", "*.*", 0, "0", "604800", ff),
             rule("\\LOGIN", "", "*.*", 0, "0", "3628800", ff),
             rule("\\MAIL", "", "*.*", 0, "0", "3628800", ff),
         })
        netware.push_back(r);

    for (bool nw : {false, true}) {
        catalog_machine m(nw, "DATA");
        ASSERT_EQ(m.probe("create", "abc").code, 0) << m.output();
        m.clear_output();
        ASSERT_EQ(m.probe("dump").code, 0);
        EXPECT_EQ(sorted(lines_with(m.output(), "rule ")), sorted(nw ? netware : local));
        std::vector<std::string> dirs = directories(m.output());
        // Off NetWare the volume path has no server part and SYSTEM is not registered.
        EXPECT_EQ(std::count(dirs.begin(), dirs.end(), "dir " + id_of("ABC:DATA") + " ABC:DATA"), nw ? 0 : 1);
        EXPECT_EQ(std::count(dirs.begin(), dirs.end(), "dir 11183 \\SYSTEM"), nw ? 1 : 0);
    }
}

TEST(catalog_creation, existing_catalog_stops_at_the_first_file)
{
    catalog_machine m;
    ASSERT_EQ(m.probe("create", "abc").code, 0);
    std::string before = file_bytes(m.zem() / "AVPA.PAC");
    m.clear_output();
    sim::run_result r = m.probe("create", "xyz");
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(m.output(), "ERROR: ZEM Archive Catalog already exists. Use ZOZOZUVU to recover!\n");
    EXPECT_EQ(file_bytes(m.zem() / "AVPA.PAC"), before);
}

TEST(engine_error_report, lines_and_exit_codes)
{
    struct {
        const char* tail;
        const char* line; // null: nothing printed, the code returned
        uint8_t code;
    } cases[] = {
        {"0", nullptr, 0},
        {"2", "ERROR: Catalog integrity error. Use ZOZOZUVU to recover!\n", 5},
        {"10", "ERROR: Insufficient memory to run; Retry after removing other programs.\n", 5},
        {"12", "ERROR: ZEM Archive Catalog is corrupt; Use ZOZOZUVU to recover!\n", 5},
        {"14", "ERROR: ZEM Archive Catalog is corrupt; Use ZOZOZUVU to recover!\n", 5},
        {"16 \\ASNX.PAC", "ERROR: Could not create file: F:\\ZEM\\ASNX.PAC\n", 5},
        {"17 \\AVFC.PAC", "ERROR: Could not create file: F:\\ZEM\\AVFC.PAC\n", 5},
        {"18", "ERROR: ZEM Archive Catalog already exists. Use ZOZOZUVU to recover!\n", 5},
        {"19", "ERROR: ZEM Archive Catalog already exists. Use ZOZOZUVU to recover!\n", 5},
        {"-3", "ERROR: Catalog integrity error. Use ZOZOZUVU to recover!\n", 5},
        {"153", "ERROR: Catalog integrity error. Use ZOZOZUVU to recover!\n", 5},
    };
    for (const auto& c : cases) {
        catalog_machine m;
        sim::run_result r = m.probe("report", c.tail);
        EXPECT_EQ(r.code, c.code) << c.tail;
        EXPECT_EQ(m.output(), c.line ? std::string(c.line) : std::string("returned 0\n")) << c.tail;
    }
}

} // namespace
} // namespace catalog_test

namespace catalog_test {
namespace {

// A catalog made on drive F, then paths registered into it one run later.
class registration : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m.probe("create", "abc").code, 0) << m.output(); }
    std::string run(const std::string& entry, const std::string& tail)
    {
        m.clear_output();
        EXPECT_EQ(m.probe(entry, tail).code, 0) << m.output();
        return m.output();
    }
    catalog_machine m;
};

TEST_F(registration, child_before_parent_and_nothing_written_twice)
{
    std::string first = run("register", "\\A\\B \\A\\B");
    EXPECT_EQ(first, "\\A\\B " + id_of("\\A\\B") + "\n\\A\\B " + id_of("\\A\\B") + "\nfind \\A\\B " + id_of("\\A\\B") +
                         "\nfind \\A\\B " + id_of("\\A\\B") + "\n");
    std::string avpa = file_bytes(m.zem() / "AVPA.PAC");
    std::string avnx = file_bytes(m.zem() / "AVNX.PAC");
    std::map<std::string, long> at;
    std::string dump = run("dump", "");
    directories(dump, &at);
    EXPECT_LT(at["\\A\\B"], at["\\A"]) << "the child's record is written before its parent's";
    std::vector<std::string> leaves = lines_with(dump, "leaf ");
    EXPECT_EQ(std::count(leaves.begin(), leaves.end(), "leaf 92 A " + id_of("\\A")), 1);
    EXPECT_EQ(std::count(leaves.begin(), leaves.end(), "leaf " + id_of("\\A") + " B " + id_of("\\A\\B")), 1);
    run("register", "\\A\\B \\A");
    EXPECT_EQ(file_bytes(m.zem() / "AVPA.PAC"), avpa);
    EXPECT_EQ(file_bytes(m.zem() / "AVNX.PAC"), avnx);
}

TEST_F(registration, colliding_paths_and_long_leaves)
{
    // "\AB" and "\B@" hash alike (564): the first keeps it, the second probes on to 1128.
    ASSERT_EQ(directory_hash("\\AB"), directory_hash("\\B@"));
    EXPECT_EQ(run("register", "\\AB \\B@"), "\\AB 564\n\\B@ 1128\nfind \\AB 564\nfind \\B@ 1128\n");
    EXPECT_EQ(run("register", "\\B@ \\AB"), "\\B@ 1128\n\\AB 564\nfind \\B@ 1128\nfind \\AB 564\n");
    run("register", "\\DATA\\ABCDEFGHIJKLMNOP");
    std::string dump = run("dump", "");
    std::vector<std::string> leaves = lines_with(dump, "leaf ");
    EXPECT_EQ(std::count(leaves.begin(), leaves.end(),
                         "leaf " + id_of("\\DATA") + " ABCDEFGHIJKL " + id_of("\\DATA\\ABCDEFGHIJKLMNOP")),
              1);
    std::vector<std::string> dirs = directories(dump);
    EXPECT_EQ(
        std::count(dirs.begin(), dirs.end(), "dir " + id_of("\\DATA\\ABCDEFGHIJKLMNOP") + " \\DATA\\ABCDEFGHIJKLMNOP"),
        1);
}

} // namespace
} // namespace catalog_test
