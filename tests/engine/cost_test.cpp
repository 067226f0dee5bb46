// What the hot paths cost in DOS calls: write-through insertion writes the
// one changed node, a lookup through buffered nodes makes no call at all,
// and a lookup through a cold pool reads one node per level.
#include <algorithm>
#include <vector>

#include "engine/control.h"
#include "platform/backend.h"
#include "platform/xfer.h"
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

class cost_test : public engine_fixture {
protected:
    void start_counting()
    {
        sim.clear_faults();
        for (uint8_t ah : services)
            sim.count_calls(ah);
    }
    uint32_t calls()
    {
        uint32_t n = 0;
        for (uint8_t ah : services)
            n += sim.calls_of(ah);
        return n;
    }
    static bytes key4(uint32_t i) { return bytes{uint8_t(i >> 24), uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i)}; }
    static constexpr uint8_t services[] = {0x3D, 0x3E, 0x3F, 0x40, 0x42};
};

TEST_F(cost_test, insertion_and_lookup)
{
    // Three levels: 4-byte keys, 512-byte nodes, 6000 keys.
    ASSERT_EQ(create_index_file(0, "C:\\C.IDX", 4, 0, 0, 0, 8192, mode_permanent), 0);
    for (uint32_t i = 1; i <= 6000; i++)
        ASSERT_EQ(add_key(0, key4(i * 2).data(), static_cast<int32_t>(i), 0), 0);
    ASSERT_EQ(find_key(0, key4(6000).data()), 3000); // its path is in the pool now

    start_counting();
    ASSERT_EQ(find_key(0, key4(6000).data()), 3000);
    EXPECT_EQ(calls(), 0u) << "lookup through buffered nodes";

    start_counting();
    ASSERT_EQ(add_key(0, key4(6001).data(), 9999, 0), 0);
    EXPECT_EQ(calls(), 2u) << "insertion into a leaf with room: seek and write";

    // A cold lookup: closing the file frees its buffers.
    ASSERT_EQ(close_file(0, 0), 0);
    ASSERT_EQ(open_file(0, "C:\\C.IDX", mode_permanent), 0);
    start_counting();
    ASSERT_EQ(find_key(0, key4(6000).data()), 3000);
    EXPECT_EQ(calls(), 6u) << "a seek and a read for each of the three levels";
    std::printf("cold lookup: %u DOS calls\n", calls());
}

TEST_F(cost_test, catalog_style_record_with_two_keys)
{
    ASSERT_EQ(create_data_file(0, "C:\\R.VAR", 0, 8192, mode_variable | mode_permanent), 0);
    ASSERT_EQ(create_index_file(1, "C:\\R.IDX", 8, 0, 1, 1, 8192, mode_permanent), 0);
    ASSERT_EQ(create_index_member(1, 6, 0, 0, 1), 0);
    bytes rec(100, 0x42);
    uint32_t total = 0, worst = 0;
    for (uint32_t i = 1; i <= 200; i++) {
        start_counting();
        int32_t p = new_variable_record(0, 100);
        ASSERT_NE(p, 0);
        ASSERT_EQ(write_variable_record(0, p, rec.data(), 100), 0);
        bytes k1 = key4(i * 7919 % 1000);
        k1.resize(8);
        bytes k2 = key4(i);
        k2.resize(6);
        ASSERT_EQ(add_key(1, k1.data(), p, 0), 0);
        ASSERT_EQ(add_key(2, k2.data(), p, 0), 0);
        total += calls();
        worst = std::max(worst, calls());
    }
    std::printf("record plus two keys: %.1f DOS calls on average, %u at most\n", total / 200.0, worst);
    EXPECT_LE(total / 200, 14u);
}

// Where the reads of a cold lookup put their bytes (DS:DX of every 3Fh, as
// linear addresses), and what the lookup found.
struct cold_lookup {
    std::vector<uint32_t> targets;
    int32_t found = 0;
    uint32_t calls = 0;
};

// As on DOS, the engine's node buffers lie in memory that DOS reads into
// directly: the program's conventional memory, while its block has room.
// With the block taken, the buffers come from the heap and every read goes
// through the transfer area; the engine answers the same, with the same
// calls.
TEST_F(cost_test, node_reads_go_straight_to_the_buffers_while_conventional_memory_lasts)
{
    sim::pc& pc = sim.pc();
    cold_lookup seen;
    far_ptr kernel = pc.vector(0x21);
    pc.set_vector(0x21, pc.add_rom_entry([&](regs& r) {
        if (reg_hi(r.ax) == 0x3F)
            seen.targets.push_back(sim::pc::linear({r.dx, r.ds}));
        pc.call(kernel, r);
    }));
    auto lookup = [&](const char* name) {
        EXPECT_EQ(create_index_file(0, name, 4, 0, 0, 0, 8192, mode_permanent), 0);
        for (uint32_t i = 1; i <= 2000; i++)
            EXPECT_EQ(add_key(0, key4(i).data(), static_cast<int32_t>(i), 0), 0);
        EXPECT_EQ(close_file(0, 0), 0);
        EXPECT_EQ(open_file(0, name, mode_permanent), 0);
        seen.targets.clear();
        start_counting();
        seen.found = find_key(0, key4(1234).data());
        seen.calls = calls();
        EXPECT_EQ(close_file(0, 0), 0);
        return seen;
    };
    auto within = [](const cold_lookup& c, uint32_t from, uint32_t to) {
        return std::all_of(c.targets.begin(), c.targets.end(), [&](uint32_t t) { return t >= from && t < to; });
    };
    uint32_t area = 10 * (512 + node_slack);

    cold_lookup direct = lookup("C:\\DIRECT.IDX");
    far_ptr at{};
    ASSERT_TRUE(eng.node_data_kept);
    ASSERT_TRUE(far_of(eng.node_data, &at));
    EXPECT_TRUE(within(direct, sim::pc::linear(at), sim::pc::linear(at) + area));

    engine_forget();
    while (conventional_alloc(1024, &at) != nullptr) {
    }
    ASSERT_EQ(init_engine(10, 32, 4), 0);
    EXPECT_FALSE(eng.node_data_kept);
    cold_lookup bounced = lookup("C:\\BOUNCED.IDX");
    ASSERT_TRUE(far_of(xfer()->host, &at));
    EXPECT_TRUE(within(bounced, sim::pc::linear(at), sim::pc::linear(at) + xfer()->size));

    EXPECT_EQ(direct.found, 1234);
    EXPECT_EQ(bounced.found, direct.found);
    EXPECT_EQ(bounced.calls, direct.calls);
    EXPECT_EQ(bounced.targets.size(), direct.targets.size());
    EXPECT_GT(direct.targets.size(), 1u);
}

} // namespace
} // namespace engine_test
