// Damaged indexes whose nodes still look sound one by one but no longer fit
// together: a change that would go wrong ends through the fatal routine, and
// the nodes it leaves behind keep their kind's links, point at nodes and hold
// each key once, with the position it was added with.
#include <filesystem>
#include <map>

#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

class damaged_tree_test : public engine_fixture {};

// Keys 2, 4 .. 166 at positions 10, 20 .. 830 in P.IDX (2-byte keys, no
// duplicates): leaves 512 (keys 2 .. 82) and 1024 (84 .. 166) under the
// root 1536, whose entries are {512, 0052} and {1024, FFFF}.
constexpr size_t root_at = 1536;
constexpr size_t root_last_key = root_at + 14 + 6 + 4;

void set32(bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The operations run as programs that end in the fatal routine: they hold
// nothing that needs a destructor.
void open_p()
{
    engine_forget();
    init_engine(3, 4, 4);
    open_file(0, "C:\\P.IDX", 0);
}

// Keys 0100 .. 0127 go right at the root into leaf 1024 until it is full;
// 0061 then splits it under the root, and the separator lies beyond the
// root's last key.
void fill_then_split_under_the_root()
{
    open_p();
    uint8_t key[2];
    for (int k = 0x100; k < 0x128; k++) {
        key[0] = static_cast<uint8_t>(k >> 8), key[1] = static_cast<uint8_t>(k);
        add_key(0, key, 5000 + k, 0);
    }
    key[0] = 0x00, key[1] = 0x61;
    add_key(0, key, 9999, 0);
}

// With 00A0 as the root's bound for leaf 512, whose right link leads to the
// root, a search for 0061 goes right from the leaf into the root.
void add_past_the_leaf_into_the_root()
{
    open_p();
    uint8_t key[2] = {0x00, 0x61};
    add_key(0, key, 9999, 0);
}

// Leaf 512, whose right link leads to the root, splits: the leaf made on its
// right would become the root's left neighbour.
void split_the_leaf_before_the_root()
{
    open_p();
    uint8_t key[2] = {0x00, 0x00};
    add_key(0, key, 7000, 0);
    for (int k = 1; k < 0x52; k += 2) {
        key[1] = static_cast<uint8_t>(k);
        add_key(0, key, 7000 + k, 0);
    }
}

TEST_F(damaged_tree_test, a_change_that_no_longer_fits_the_tree_ends_fatally)
{
    struct row {
        const char* what;
        void (*damage)(bytes&);
        void (*operate)();
        const char* output;
        const char* site; // the place that finds the damage
    };
    const row rows[] = {
        {"the root's right link leads into the leaves: the split's parent would be a leaf",
         [](bytes& b) {
             set32(b, root_at, 512);
             b[root_last_key] = 0x00, b[root_last_key + 1] = 0x80;
         },
         fill_then_split_under_the_root, "\nkeyed-file fatal error #240.", "settle_right"},
        {"a leaf's right link leads to the root: the record would become a child",
         [](bytes& b) {
             set32(b, 512, root_at);
             b[root_at + 14 + 4] = 0x00, b[root_at + 14 + 5] = 0xA0;
         },
         add_past_the_leaf_into_the_root, "\nkeyed-file fatal error #240.", "settle_right"},
        {"a leaf's right link leads to the root: a split would give the root a left link",
         [](bytes& b) { set32(b, 512, root_at); }, split_the_leaf_before_the_root, "\nkeyed-file fatal error #240.",
         "link_right_neighbour"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        engine_forget();
        ASSERT_EQ(init_engine(10, 32, 4), 0);
        std::filesystem::remove(host_path("P.IDX"));
        sim.output.clear();
        ASSERT_EQ(create_index_file(0, "C:\\P.IDX", 2, 0, 0, 0, 512, 0), 0);
        std::map<int, int32_t> added; // key -> position
        for (int i = 1; i <= 83; i++) {
            ASSERT_EQ(add_key(0, key2(2 * i).data(), i * 10, 0), 0);
            added[2 * i] = i * 10;
        }
        ASSERT_EQ(close_file(0, 0), 0);
        bytes b = file_bytes("P.IDX");
        ASSERT_EQ(u32(b, 40), root_at);
        r.damage(b);
        put_file_bytes("P.IDX", b);
        void (*operate)() = r.operate;
        sim::run_result res = sim.run_as_program([operate] { operate(); });
        std::string site = engine_fatal_site ? engine_fatal_site : "";
        engine_forget();
        EXPECT_EQ(res.end, sim::run_end::exited);
        EXPECT_EQ(res.code, 0);
        EXPECT_EQ(sim.output, r.output);
        EXPECT_EQ(site, r.site);
        // Whatever the run wrote: non-leaf nodes have no left link and only
        // nodes of the file as children, and the leaves hold each key once, with a position some add_key gave.
        for (int k = 0x100; k < 0x128; k++)
            added[k] = 5000 + k;
        added[0x61] = 9999;
        for (int k = 0; k < 0x52; k += k == 0 ? 1 : 2)
            added[k] = 7000 + k;
        b = file_bytes("P.IDX");
        std::map<int, int> seen; // key -> times in a leaf
        for (size_t at = 512; at + 512 <= b.size(); at += 512) {
            bool leaf = b[at + 12] == 1;
            if (!leaf) {
                EXPECT_EQ(u32(b, at + 4), 0u) << "left link of node " << at;
            }
            for (uint16_t i = 0; i < u16(b, at + 8); i++) {
                size_t e = at + 14 + 6 * i;
                uint32_t p = u32(b, e);
                int k = b[e + 4] << 8 | b[e + 5];
                if (!leaf) {
                    EXPECT_TRUE(p >= 512 && p % 512 == 0 && p + 512 <= b.size()) << "node " << at << " child " << p;
                    continue;
                }
                seen[k]++;
                ASSERT_EQ(added.count(k), 1u) << "key " << k;
                EXPECT_EQ(static_cast<int32_t>(p), added[k]) << "key " << k;
            }
        }
        for (const auto& [k, n] : seen)
            EXPECT_EQ(n, 1) << "key " << k;
    }
}

// More nodes than a descent path holds, under a root whose first child
// pointer leads back to the root itself: a descent goes down the same node
// again and again, and the depth check ends it before the walk's count of
// the file's nodes would.
void find_first_leaf_key()
{
    open_p();
    const uint8_t key[2] = {0x00, 0x01};
    find_key(0, key);
}
void first_of_all()
{
    open_p();
    uint8_t f[2];
    first_key(0, f);
}

TEST_F(damaged_tree_test, a_child_pointer_back_to_the_root_ends_at_the_depth_check)
{
    ASSERT_EQ(create_index_file(0, "C:\\P.IDX", 2, 0, 0, 0, 512, 0), 0);
    for (int i = 1; i <= 1600; i++)
        ASSERT_EQ(add_key(0, key2(i).data(), i * 10, 0), 0);
    ASSERT_EQ(close_file(0, 0), 0);
    bytes b = file_bytes("P.IDX");
    uint32_t root = u32(b, 40);
    ASSERT_GT(b.size() / 512, 34u) << "more nodes than the descent path holds";
    ASSERT_EQ(b[root + 12], 0) << "the root is no leaf";
    set32(b, root + 14, root); // entry 1's child
    put_file_bytes("P.IDX", b);
    struct row {
        const char* what;
        void (*operate)();
        const char* site;
    };
    const row rows[] = {
        {"find_key descends by key", find_first_leaf_key, "descend_to_leaf"},
        {"first_key descends along the first entries", first_of_all, "descend_edge"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sim.output.clear();
        void (*operate)() = r.operate;
        sim::run_result res = sim.run_as_program([operate] { operate(); });
        std::string site = engine_fatal_site ? engine_fatal_site : "";
        engine_forget();
        EXPECT_EQ(res.end, sim::run_end::exited);
        EXPECT_EQ(sim.output, "\nkeyed-file fatal error #240.");
        EXPECT_EQ(site, r.site);
    }
    EXPECT_EQ(file_bytes("P.IDX"), b) << "nothing was written";
}

} // namespace
} // namespace engine_test
