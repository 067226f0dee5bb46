// The archive ID test: which answers are acceptable and how long they are.
#include <gtest/gtest.h>

#include "install/installer.h"

namespace {

TEST(archive_id, length_of_acceptable_ids_and_zero_for_the_others)
{
    const struct {
        const char* text;
        int16_t result;
    } cases[] = {
        {"abc", 3},
        {"ABC123", 6},
        {"a.b", 3},
        {"!#$%-.@_{}~", 11},
        {"A", 1},
        {"ABCDEFGHIJKL", 12},
        {"ABCDEFGHIJKLM", 0},
        {"", 0},
        {"AB C", 0},
        {"AB\tC", 0},
        {"ABC\r", 0},
        {"AB+C", 0},
        {"AB/C", 0},
        {"AB\x80", 0},
        {"\xff"
         "AB",
         0},
        {"ABCDEFGHIJKL!", 0},
        {"AB*", 0},
        {"AB:C", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validate_archive_id(c.text), c.result) << "[" << c.text << "]";
}

} // namespace
