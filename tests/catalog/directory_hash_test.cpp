// The directory hash and the probe sequence of directory ids.
#include <gtest/gtest.h>

#include <vector>

#include "catalog/directory.h"

namespace {

TEST(directory_hash, examples)
{
    struct {
        const char* text;
        uint16_t hash;
    } cases[] = {
        {"\\", 92},
        {"\\SYSTEM", 11183},
        {"abc", 683},
        {"", 0},
        {"\xE9", 32851}, // a byte above 0x7F adds a negative value
        {"\xFF", 32663}, // h ends as 0x80000000: the remainder -32873 as a 16-bit pattern
        {"\xFF"
         "A",
         65},                                                  // the top bit of 0x80000000 is shifted out
        {"\\ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ", 27573}, // h overflows many times
        {"\\DIR\\SUB\\DEEPER\\LEVEL", 46225},
    };
    for (const auto& c : cases)
        EXPECT_EQ(directory_hash(c.text), c.hash) << c.text;
}

std::vector<uint16_t> sequence(uint16_t start, size_t n)
{
    std::vector<uint16_t> ids{start};
    uint16_t retries = 0;
    while (ids.size() < n)
        ids.push_back(next_directory_candidate(ids.back(), &retries));
    return ids;
}

TEST(probe_sequence, doubles_then_runs_through_odd_starts_after_zero)
{
    EXPECT_EQ(sequence(92, 4), (std::vector<uint16_t>{92, 184, 368, 736}));
    // 16384 doubles to 32768, whose doubling loses its carry and gives 0;
    // then 3 and its doublings, and at the next 0 the counter gives 5.
    std::vector<uint16_t> from_16384 = sequence(16384, 21);
    EXPECT_EQ(std::vector<uint16_t>(from_16384.begin(), from_16384.begin() + 6),
              (std::vector<uint16_t>{16384, 32768, 0, 3, 6, 12}));
    EXPECT_EQ(from_16384[17], 49152);
    EXPECT_EQ(from_16384[18], 32768);
    EXPECT_EQ(from_16384[19], 0);
    EXPECT_EQ(from_16384[20], 5);
    // Doubling reduces by 65521 when the 16-bit doubling lands at or above it.
    EXPECT_EQ(sequence(32762, 2)[1], 3);
    EXPECT_EQ(sequence(40000, 2)[1], 14464); // carry lost, no reduction
    EXPECT_EQ(sequence(65533, 2)[1], 9);     // carry lost to 65530, then reduced
}

TEST(probe_sequence, every_chain_reaches_zero)
{
    // The walk of free ids relies on it: from any id the doublings come to 0.
    for (uint32_t start = 0; start < 65536; start++) {
        uint16_t id = static_cast<uint16_t>(start), retries = 0;
        int steps = 0;
        while (id != 0 && steps < 32) {
            id = next_directory_candidate(id, &retries);
            steps++;
        }
        ASSERT_EQ(id, 0) << start;
        ASSERT_EQ(retries, 0);
    }
}

} // namespace
