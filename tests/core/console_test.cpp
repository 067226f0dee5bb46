// The DOS console on the simulated PC: extended keys, line input, and
// console output on the screen (teletype, tabs, scrolling, the cursor).
#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "sim/bios/devices.h"
#include "tests/support/sim_fixture.h"

namespace {

struct console : ::testing::Test {
    test::sim_fixture f;
    void type(const std::string& keys)
    {
        for (char c : keys)
            f.pc().push_key(static_cast<uint8_t>(c), c == '\r' ? 0x1C : 0x10);
    }
    // A screen row's text, trailing blanks removed.
    std::string row(int r)
    {
        std::string text;
        for (int c = 0; c < 80; c++)
            text.push_back(static_cast<char>(sim::screen_cell(f.pc(), r, c) & 0xFF));
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    int cursor()
    {
        int r, c;
        sim::cursor_of(f.pc(), &r, &c);
        return r * 100 + c;
    }
    void write(const std::string& text)
    {
        uint16_t stored = 0;
        ASSERT_EQ(dos_write(1, text.data(), static_cast<uint16_t>(text.size()), &stored), 0);
        ASSERT_EQ(stored, text.size());
    }
};

TEST_F(console, output_reaches_the_screen_through_every_console_service)
{
    write("handle\r\n");
    dos_print_dollar("dollar\r\n$");
    dos_put_char('c');
    dos_put_char('\b');
    dos_put_char('C');
    write("\r\na\tb\tc\r\n12345678\tx");
    EXPECT_EQ(row(0), "handle");
    EXPECT_EQ(row(1), "dollar");
    EXPECT_EQ(row(2), "C") << "a backspace moves back, the next character overwrites";
    EXPECT_EQ(row(3), "a       b       c") << "tabs stop every 8 columns";
    EXPECT_EQ(row(4), "12345678        x");
    EXPECT_EQ(cursor(), 417);
    EXPECT_EQ(f.output, "handle\r\ndollar\r\nc\bC\r\na\tb\tc\r\n12345678\tx") << "the host gets the bytes themselves";
}

TEST_F(console, the_screen_scrolls_at_its_bottom_and_a_long_line_wraps)
{
    for (int i = 0; i < 30; i++)
        write("line " + std::to_string(i) + "\r\n");
    EXPECT_EQ(row(0), "line 6");
    EXPECT_EQ(row(23), "line 29");
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(cursor(), 2400);
    write(std::string(85, 'w'));
    EXPECT_EQ(row(23), std::string(80, 'w')) << "the 81st character went to the next row, which scrolled up";
    EXPECT_EQ(row(24), "wwwww");
    EXPECT_EQ(row(0), "line 7");
}

TEST_F(console, typed_characters_are_echoed_on_the_screen_even_when_the_host_does_not_see_them)
{
    type("ab\bc\r");
    uint8_t buf[16] = {9};
    dos_read_line(buf);
    EXPECT_EQ(row(0), "ac");
    EXPECT_EQ(cursor(), 0) << "the Enter returned to the start of the row";
    type("xy\bz\r");
    char line[8] = {};
    uint16_t got = 0;
    ASSERT_EQ(dos_read(0, line, sizeof line, &got), 0);
    EXPECT_EQ(std::string(line, got), "xz\r\n");
    EXPECT_EQ(row(0), "xz") << "the handle read's echo overwrote the line input's";
    EXPECT_EQ(cursor(), 100);
    EXPECT_EQ(f.output, "");
}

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
        {"F\r", 2, "F"}, {"FGH\r", 2, "F"}, {"abc\bd\r", 9, "abd"}, {"\r", 9, ""}, {"12345678901\r", 9, "12345678"},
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
