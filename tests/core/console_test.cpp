// DOS console input on the simulated PC: extended keys, line input.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "tests/support/sim_fixture.h"

namespace {

struct console : ::testing::Test {
    test::sim_fixture f;
    void type(const std::string& keys)
    {
        for (char c : keys)
            f.pc().push_key(static_cast<uint8_t>(c), c == '\r' ? 0x1C : 0x10);
    }
};

TEST_F(console, an_extended_key_comes_as_zero_then_its_scan_code)
{
    f.pc().push_key(0, 0x48); // cursor up
    uint8_t c = 0;
    EXPECT_EQ(dos_read_key_no_echo(), 0);
    EXPECT_TRUE(dos_direct_input(&c));
    EXPECT_EQ(c, 0x48);
}

TEST_F(console, line_input_drops_what_is_beyond_the_buffer_up_to_the_enter)
{
    struct row {
        std::string typed;
        uint8_t capacity;
        std::string read;
    };
    const row rows[] = {
        {"F\r", 2, "F"},
        {"FGH\r", 2, "F"},
        {"abc\bd\r", 9, "abd"},
        {"\r", 9, ""},
        {"12345678901\r", 9, "12345678"},
    };
    for (const row& r : rows) {
        type(r.typed);
        uint8_t buf[260] = {r.capacity};
        dos_read_line(buf);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 2), buf[1]), r.read) << r.typed;
        EXPECT_EQ(buf[2 + buf[1]], '\r');
        EXPECT_FALSE(f.pc().key_waiting());
    }
    EXPECT_EQ(f.output, ""); // nothing typed is echoed when the keys do not come from a terminal
}

} // namespace
