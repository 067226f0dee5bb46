// B-tree geometry, key comparison, the first splits, search, traversal and
// deletion on small trees whose shape is known.
#include <cstring>

#include "engine/node.h"
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

class tree_test : public engine_fixture {
protected:
    // Index file 0 with one extra member 1; member 0 key length kl, dup.
    void make_index(uint16_t kl, uint8_t dup)
    {
        ASSERT_EQ(create_index_file(0, "C:\\T.IDX", kl, 0, dup, 1, 4096, 0), 0);
        ASSERT_EQ(create_index_member(0, 8, 0, 1, 1), 0);
    }
};

TEST_F(tree_test, geometry_of_headers)
{
    struct row {
        uint16_t kl;
        uint8_t dup;
        uint16_t leaf_cap, leaf_limit, node_cap;
    };
    const row rows[] = {{2, 0, 83, 496, 83}, {20, 1, 24, 460, 20}, {6, 1, 83, 492, 49}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.kl);
        engine_forget();
        ASSERT_EQ(init_engine(10, 32, 4), 0);
        std::string name = "G" + std::to_string(r.kl) + ".IDX";
        ASSERT_EQ(create_index_file(0, ("C:\\" + name).c_str(), r.kl, 0, r.dup, 0, 1024, 0), 0);
        bytes b = file_bytes(name);
        EXPECT_EQ(u16(b, 54), r.leaf_cap);
        EXPECT_EQ(u16(b, 50), r.leaf_limit);
        EXPECT_EQ(u16(b, 56), r.node_cap);
        EXPECT_EQ(u16(b, 52), 498);
    }
}

TEST(compare_test, key_types_0_and_1)
{
    struct row {
        uint8_t type;
        bytes a, b;
        int want; // sign for type 1, exact value for type 0
    };
    const row rows[] = {
        {0, {0x41, 0x42}, {0x41, 0x43}, -2}, {0, {0x42, 0x00}, {0x41, 0x00}, 1}, {0, {0x41, 0x42}, {0x41, 0x42}, 0},
        {1, {0x01, 0x00}, {0x00, 0x01}, -1}, {1, {0x00, 0x02}, {0xFF, 0x01}, 1}, {1, {0x07, 0x07}, {0x07, 0x07}, 0},
    };
    for (const row& r : rows) {
        file_entry m{};
        set_field16(&m, hdr::key_length, 2);
        set_field8(&m, hdr::key_type, r.type);
        int c = compare_keys(r.a.data(), r.b.data(), &m);
        if (r.type == 0)
            EXPECT_EQ(c, r.want) << hex(r.a) << " vs " << hex(r.b);
        else
            EXPECT_EQ((c > 0) - (c < 0), r.want) << hex(r.a) << " vs " << hex(r.b);
    }
}

TEST_F(tree_test, first_key_makes_a_leaf_root_with_infinite_high_key)
{
    make_index(2, 0);
    ASSERT_EQ(add_key(0, key2(7).data(), 1000, 0), 0);
    bytes b = file_bytes("T.IDX");
    ASSERT_EQ(u32(b, 40), 512u);   // root
    EXPECT_EQ(u16(b, 512 + 8), 1); // key count
    EXPECT_EQ(b[512 + 12], 1);     // leaf
    EXPECT_EQ(u32(b, 512 + 14), 1000u);
    EXPECT_EQ(hex(bytes(b.begin() + 512 + 14 + 4, b.begin() + 512 + 14 + 6)), "0007");
    size_t high = 512 + 14 + 82 * 6 + 4;
    EXPECT_EQ(hex(bytes(b.begin() + high, b.begin() + high + 2)), "ffff");
    EXPECT_EQ(add_key(0, key2(7).data(), 1000, 0), err_duplicate_key);
    EXPECT_EQ(add_key(0, key2(8).data(), 0, 0), err_position_zero_key);
}

TEST_F(tree_test, root_leaf_splits_at_the_83rd_key)
{
    struct row {
        uint16_t mode;
        int left, right;
    };
    for (const row& r : {row{0, 41, 42}, row{1, 71, 12}}) {
        SCOPED_TRACE(r.mode);
        engine_forget();
        ASSERT_EQ(init_engine(10, 32, 4), 0);
        std::string name = "S" + std::to_string(r.mode) + ".IDX";
        ASSERT_EQ(create_index_file(0, ("C:\\" + name).c_str(), 2, 0, 0, 0, 512, 0), 0);
        for (int i = 1; i <= 82; i++)
            ASSERT_EQ(add_key(0, key2(i).data(), i * 10, r.mode), 0);
        EXPECT_EQ(u32(file_bytes(name), 40), 512u);
        ASSERT_EQ(add_key(0, key2(83).data(), 830, r.mode), 0);
        bytes b = file_bytes(name);
        uint32_t root = u32(b, 40);
        ASSERT_EQ(root, 1536u);
        EXPECT_EQ(u16(b, 512 + 8), r.left);
        EXPECT_EQ(u16(b, 1024 + 8), r.right);
        EXPECT_EQ(u32(b, 512), 1024u);     // right link
        EXPECT_EQ(u32(b, 1024 + 4), 512u); // left link
        size_t high = 14 + 82 * 6 + 4;
        EXPECT_EQ(hex(bytes(b.begin() + 512 + high, b.begin() + 512 + high + 2)), hex(key2(r.left)));
        EXPECT_EQ(hex(bytes(b.begin() + 1024 + high, b.begin() + 1024 + high + 2)), "ffff");
        // root: (512, separator), (1024, ffff)
        EXPECT_EQ(u16(b, root + 8), 2);
        EXPECT_EQ(b[root + 12], 0);
        EXPECT_EQ(hex(bytes(b.begin() + root + 14, b.begin() + root + 26)),
                  "00020000" + hex(key2(r.left)) + "00040000ffff");
        EXPECT_EQ(check(name), std::vector<std::string>{});
        // A key above the separator reaches the right leaf through the root,
        // and a search that starts at the left leaf moves right.
        EXPECT_EQ(find_key(0, key2(83).data()), 830);
        node_buffer* left = fetch_node(512, &eng.files[0]);
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(search_node(left, key2(r.left + 1).data(), &eng.files[0], search_mode::locate), search_go_right);
    }
}

TEST_F(tree_test, duplicates_member_orders_equal_user_bytes_by_position)
{
    make_index(2, 0);
    const uint8_t user[8] = {'A', 'B', 'C', 'D', 0, 0, 0, 0};
    for (int32_t p : {3000, 1000, 2000})
        ASSERT_EQ(add_key(1, user, p, 0), 0);
    EXPECT_EQ(add_key(1, user, 2000, 0), err_duplicate_key);
    uint8_t found[8] = {};
    EXPECT_EQ(find_key_at_least(1, user, found), 1000);
    EXPECT_EQ(hex(bytes(found, found + 8)), "41424344000003e8");
    EXPECT_EQ(next_key(1, found), 2000);
    EXPECT_EQ(next_key(1, found), 3000);
    EXPECT_EQ(next_key(1, found), 0);
    EXPECT_EQ(found[0], 0);
    EXPECT_EQ(next_key(1, found), 0);
    EXPECT_EQ(delete_key(1, user, 4000), err_key_not_found); // the work key differs
    EXPECT_EQ(delete_key(1, user, 2000), 0);
    EXPECT_EQ(delete_key_value(1, user), 0);
    EXPECT_EQ(engine_error, err_delete_value_duplicates);
}

TEST_F(tree_test, searches_on_empty_and_small_members)
{
    make_index(2, 0);
    uint8_t found[2] = {9, 9};
    EXPECT_EQ(find_key(0, key2(5).data()), 0);
    EXPECT_EQ(engine_error, 0);
    EXPECT_EQ(delete_key(0, key2(5).data(), 50), err_key_not_found);
    EXPECT_EQ(first_key(0, found), 0);
    EXPECT_EQ(found[0], 0);
    for (int i : {10, 20, 30})
        ASSERT_EQ(add_key(0, key2(i).data(), i * 10, 0), 0);
    EXPECT_EQ(delete_key(0, key2(20).data(), 999), err_key_other_position);
    EXPECT_EQ(find_key_at_least(0, key2(31).data(), found), 0);
    EXPECT_EQ(found[0], 0);
    EXPECT_EQ(eng.files[0].current_node, 0);
    EXPECT_EQ(find_key_after(0, key2(20).data(), found), 300);
    EXPECT_EQ(find_key_after(0, key2(15).data(), found), 200);
    EXPECT_EQ(find_key_at_most(0, key2(25).data(), found), 200);
    EXPECT_EQ(find_key_at_most(0, key2(30).data(), found), 300);
    EXPECT_EQ(find_key_before(0, key2(30).data(), found), 200);
    // A failed find_key leaves the cursor where the key would be; next_key
    // returns the entry after that place.
    EXPECT_EQ(find_key(0, key2(15).data()), 0);
    EXPECT_EQ(next_key(0, found), 300);
    EXPECT_EQ(last_key(0, found), 300);
    EXPECT_EQ(previous_key(0, found), 200);
    EXPECT_EQ(previous_key(0, found), 100);
    EXPECT_EQ(previous_key(0, found), 0);
    EXPECT_EQ(delete_key_value(0, key2(10).data()), 100);
    EXPECT_EQ(delete_key_value(0, key2(10).data()), 0);
    EXPECT_EQ(engine_error, err_key_not_found);
}

TEST_F(tree_test, deletion_leaves_empty_leaves_that_traversal_passes)
{
    ASSERT_EQ(create_index_file(0, "C:\\D.IDX", 2, 0, 0, 0, 512, 0), 0);
    for (int i = 1; i <= 83; i++)
        ASSERT_EQ(add_key(0, key2(i).data(), i, 0), 0);
    uint8_t found[2];
    // Cursor on the second-to-last entry of the left leaf; deleting the
    // leaf's last entry makes next_key go on with the right leaf.
    ASSERT_EQ(find_key(0, key2(40).data()), 40);
    ASSERT_EQ(delete_key(0, key2(41).data(), 41), 0);
    EXPECT_EQ(next_key(0, found), 42);
    // Empty the left leaf: first_key passes over it.
    for (int i = 1; i <= 40; i++)
        ASSERT_EQ(delete_key(0, key2(i).data(), i), 0);
    EXPECT_EQ(first_key(0, found), 42);
    EXPECT_EQ(last_key(0, found), 83);
    EXPECT_EQ(find_key(0, key2(20).data()), 0);
    // Only key of a root leaf: the root stays with count 0 and takes keys again.
    engine_forget();
    ASSERT_EQ(init_engine(10, 32, 4), 0);
    ASSERT_EQ(create_index_file(0, "C:\\E.IDX", 2, 0, 0, 0, 512, 0), 0);
    ASSERT_EQ(add_key(0, key2(1).data(), 1, 0), 0);
    ASSERT_EQ(delete_key(0, key2(1).data(), 1), 0);
    EXPECT_EQ(u16(file_bytes("E.IDX"), 512 + 8), 0);
    ASSERT_EQ(add_key(0, key2(2).data(), 2, 0), 0);
    EXPECT_EQ(u32(file_bytes("E.IDX"), 40), 512u);
    EXPECT_EQ(u16(file_bytes("E.IDX"), 512 + 8), 1);
    EXPECT_EQ(check("D.IDX"), std::vector<std::string>{});
    EXPECT_EQ(check("E.IDX"), std::vector<std::string>{});
}

TEST_F(tree_test, previous_key_after_deletions_stays_inside_the_leaf)
{
    make_index(2, 0);
    for (int i = 1; i <= 10; i++)
        ASSERT_EQ(add_key(0, key2(i).data(), i, 0), 0);
    uint8_t found[2];
    ASSERT_EQ(last_key(0, found), 10); // cursor at entry 10
    for (int i = 4; i <= 10; i++)
        ASSERT_EQ(delete_key(0, key2(i).data(), i), 0);
    // Entries 4..10 are gone; the entry before the cursor is now entry 3.
    EXPECT_EQ(previous_key(0, found), 3);
    EXPECT_EQ(hex(bytes(found, found + 2)), "0003");
    EXPECT_EQ(previous_key(0, found), 2);
}

} // namespace
} // namespace engine_test
