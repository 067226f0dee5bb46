// Catalogs of whole drives: every directory of the tree registered once, ids
// unique, keys 18 matching the paths, and the eight files sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "catalog/catalog.h"
#include "engine/check/check.h"
#include "tests/catalog/catalog_machine.h"

namespace catalog_test {
namespace {

// width^1 + width^2 + width^3 directories named D00.. below the root.
std::set<std::string> make_tree(catalog_machine& m, int width)
{
    std::set<std::string> paths;
    char a[8], b[8], c[8];
    for (int i = 0; i < width; i++) {
        std::snprintf(a, sizeof a, "D%02d", i);
        paths.insert(std::string("\\") + a);
        for (int j = 0; j < width; j++) {
            std::snprintf(b, sizeof b, "D%02d", j);
            paths.insert(std::string("\\") + a + "\\" + b);
            for (int k = 0; k < width; k++) {
                std::snprintf(c, sizeof c, "D%02d", k);
                fs::create_directories(m.drive_root() / a / b / c);
                paths.insert(std::string("\\") + a + "\\" + b + "\\" + c);
            }
        }
    }
    return paths;
}

struct directory_table {
    std::map<std::string, uint16_t> id_of;       // path -> id
    std::map<uint16_t, std::string> path_of;     // id -> path
    std::map<uint16_t, std::string> leaf_key_of; // id -> "parent leaf"
};

directory_table read_table(const std::string& dump)
{
    directory_table t;
    for (const std::string& line : lines_with(dump, "dir ")) {
        std::istringstream in(line.substr(4));
        unsigned id;
        std::string path;
        in >> id >> path;
        EXPECT_TRUE(t.id_of.emplace(path, id).second) << "two records for " << path;
        EXPECT_TRUE(t.path_of.emplace(id, path).second) << "two records under id " << id;
    }
    for (const std::string& line : lines_with(dump, "leaf ")) {
        std::istringstream in(line.substr(5));
        unsigned parent, id;
        std::string leaf;
        in >> parent >> leaf >> id;
        EXPECT_TRUE(t.leaf_key_of.emplace(id, std::to_string(parent) + " " + leaf).second) << line;
    }
    return t;
}

// Every directory of the tree has a record, and its key 18 names its parent's id and its leaf.
void expect_table_matches(const directory_table& t, const std::set<std::string>& tree)
{
    for (const std::string& p : tree) {
        auto at = t.id_of.find(p);
        ASSERT_NE(at, t.id_of.end()) << p << " has no record";
        size_t cut = p.rfind('\\');
        std::string parent = cut == 0 ? "\\" : p.substr(0, cut);
        auto leaf = t.leaf_key_of.find(at->second);
        ASSERT_NE(leaf, t.leaf_key_of.end()) << p;
        EXPECT_EQ(leaf->second, std::to_string(t.id_of.at(parent)) + " " + p.substr(cut + 1)) << p;
    }
}

void expect_sound(const catalog_machine& m)
{
    for (uint16_t i = 0; i < catalog_file_count; i++) {
        std::vector<engine_check::finding> found =
            engine_check::check_file((m.zem() / (catalog_files[i].name + 1)).string(), engine_check::options());
        for (const engine_check::finding& f : found)
            ADD_FAILURE() << engine_check::describe(f);
    }
}

// The catalog of a NetWare drive holds the tree, "\", \SYSTEM, \PUBLIC,
// \LOGIN, \MAIL and the volume path's three records, and is sound.
void expect_netware_catalog_of(catalog_machine& m, const std::set<std::string>& tree)
{
    m.clear_output();
    ASSERT_EQ(m.probe("dump").code, 0);
    directory_table t = read_table(m.output());
    EXPECT_EQ(t.id_of.size(), tree.size() + 8);
    expect_table_matches(t, tree);
    expect_sound(m);
}

TEST(large_catalog, thousands_of_directories_with_colliding_paths)
{
    catalog_machine m(false, "DATA");
    std::set<std::string> tree = make_tree(m, 12);
    // Two pairs of paths whose hashes collide: the first in directory order keeps the hash.
    ASSERT_EQ(directory_hash("\\AB"), directory_hash("\\B@"));
    ASSERT_EQ(directory_hash("\\D03\\AB"), directory_hash("\\D03\\B@"));
    for (const char* p : {"AB", "B@", "D03/AB", "D03/B@"})
        fs::create_directories(m.drive_root() / p);
    for (const char* p : {"\\AB", "\\B@", "\\D03\\AB", "\\D03\\B@", "\\ZEM"})
        tree.insert(p);

    ASSERT_EQ(m.probe("create", "abc").code, 0) << m.output();
    m.clear_output();
    ASSERT_EQ(m.probe("dump").code, 0);
    directory_table t = read_table(m.output());
    // The tree, "\", and the volume path ABC:DATA with its parent A.
    EXPECT_EQ(t.id_of.size(), tree.size() + 3);
    expect_table_matches(t, tree);
    EXPECT_EQ(t.id_of.at("\\AB"), directory_hash("\\AB"));
    EXPECT_NE(t.id_of.at("\\B@"), directory_hash("\\B@"));
    EXPECT_EQ(t.id_of.at("\\D03\\AB"), directory_hash("\\D03\\AB"));
    EXPECT_NE(t.id_of.at("\\D03\\B@"), directory_hash("\\D03\\B@"));
    expect_sound(m);
}

// About 60,000 directories: registration stays fast when the ids are nearly
// all taken; bench/catalog times it.
TEST(large_catalog, full_volume)
{
    catalog_machine m(true, "SYS");
    std::set<std::string> tree = make_tree(m, 39);
    tree.insert("\\ZEM");
    ASSERT_EQ(m.probe("create", "abc").code, 0) << m.output();
    // Hardly a record is read to tell a walked path apart from those before it.
    std::vector<std::string> counters = lines_with(m.output(), "reads ");
    ASSERT_EQ(counters.size(), 1u);
    EXPECT_LT(std::stoul(counters[0].substr(6)), 100u) << counters[0];
    expect_netware_catalog_of(m, tree);
}

// Every character a DOS name may hold, in names of eight and of 8.3.
const std::string legal_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~";

std::string legal_name(size_t n, bool with_extension)
{
    std::string name;
    for (int i = 0; i < (with_extension ? 11 : 8); i++) {
        if (i == 8)
            name += '.';
        name += legal_characters[(n + static_cast<size_t>(i) * 7) % legal_characters.size()];
        n /= i < 2 ? legal_characters.size() : 1;
    }
    return name;
}

int load_count(const char* variable, int fallback)
{
    const char* v = std::getenv(variable);
    return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// A drive of DIRECTORIES directories (VELMORA_LOAD_DIRS, default 3000;
// 65000 leaves hardly an id free) holding FILES files (VELMORA_LOAD_FILES,
// default 5000), every legal character in the names, and chains of
// directories down to paths of exactly 127 characters: every directory has
// its record and the files are sound.
TEST(large_catalog, legal_characters_long_paths_and_many_files)
{
    catalog_machine m(true, "SYS");
    int directories = load_count("VELMORA_LOAD_DIRS", 3000), files = load_count("VELMORA_LOAD_FILES", 5000);
    std::set<std::string> tree = {"\\ZEM"};
    std::vector<std::string> leaves;
    // Chains of 8 directories of 8.3 names and two below them of 10 and 11
    // characters, or 10 and 10: paths of 127 and 126 characters.
    for (int c = 0; c < 20 && static_cast<int>(tree.size()) < directories; c++) {
        std::string path;
        for (int level = 0; level < 10 && static_cast<int>(tree.size()) < directories; level++) {
            std::string name = legal_name(static_cast<size_t>(c * 10 + level), true);
            if (level == 8)
                name.resize(10);
            if (level == 9)
                name.resize(c % 2 ? 10 : 11);
            path += "\\" + name;
            tree.insert(path);
        }
        EXPECT_EQ(path.size(), c % 2 ? 126u : 127u) << path;
    }
    // The rest in two levels, the names over every legal character.
    for (size_t i = 0; static_cast<int>(tree.size()) < directories; i++) {
        std::string top = "\\" + legal_name(i, false);
        tree.insert(top);
        for (size_t j = 0; j < 250 && static_cast<int>(tree.size()) < directories; j++) {
            tree.insert(top + "\\" + legal_name(j, true));
            leaves.push_back(top + "\\" + legal_name(j, true));
        }
    }
    for (const std::string& p : tree) {
        std::string host = p.substr(1);
        for (char& ch : host)
            if (ch == '\\')
                ch = '/';
        fs::create_directories(m.drive_root() / host);
    }
    for (int f = 0; f < files && !leaves.empty(); f++) {
        std::string host =
            leaves[static_cast<size_t>(f) % leaves.size()].substr(1) + "/" + legal_name(static_cast<size_t>(f), true);
        for (char& ch : host)
            if (ch == '\\')
                ch = '/';
        std::ofstream(m.drive_root() / host) << "x";
    }
    ASSERT_EQ(m.probe("create", "abc").code, 0) << m.output().substr(0, 2000);
    expect_netware_catalog_of(m, tree);
    std::printf("%zu directories, %d files, every legal character, paths up to 127 characters\n", tree.size(), files);
}

} // namespace
} // namespace catalog_test
