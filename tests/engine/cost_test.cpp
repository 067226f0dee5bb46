// What the hot paths cost in DOS calls: write-through insertion writes the
// one changed node, a lookup through buffered nodes makes no call at all,
// and a lookup through a cold pool reads one node per level.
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

} // namespace
} // namespace engine_test
