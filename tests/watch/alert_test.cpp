// The alert box cell by cell for a short and a long path, the screen
// restored to the byte, the attribute rule, and the tune outside text mode.
#include <cmath>

#include "tests/watch/watch_fixture.h"
#include "watch/monitor.h"

namespace {

using watchtest::watch_fixture;

// A box row: the border, 50 inner cells, the border.
std::string box_row(const std::string& inner)
{
    std::string r = "\xBA" + inner;
    r.resize(51, ' ');
    return r + "\xBA";
}
std::string at(int col, const std::string& text) { return std::string(static_cast<size_t>(col - 1), ' ') + text; }
const std::string top = "\xC9" + std::string(50, '\xCD') + "\xBB";
const std::string bottom = "\xC8" + std::string(50, '\xCD') + "\xBC";
const std::string command = std::string("ZEM2DISK /RO") + '\0';

struct alert_box : watch_fixture {
    std::vector<std::string> box_chars; // the box as the harness saw it while the alert waited
    std::vector<uint8_t> box_attrs;

    // A screen of varied characters and attributes, the cursor at 3,7.
    void fill_screen()
    {
        for (int r = 0; r < 25; r++)
            for (int c = 0; c < 80; c++)
                f.pc().poke16({static_cast<uint16_t>((r * 80 + c) * 2), 0xB800},
                              make_word(static_cast<uint8_t>(r == 12 && c == 50 ? 0x07 : 0x10 + c % 7),
                                        static_cast<uint8_t>('!' + (r * 80 + c) % 90)));
        f.pc().poke16({0x50, 0x40}, make_word(3, 7));
    }

    // The text of a screen row, trailing blanks removed.
    std::string screen_row(int r)
    {
        std::string row;
        for (int c = 0; c < 80; c++)
            row.push_back(static_cast<char>(sim::screen_cell(f.pc(), r, c) & 0xFF));
        return row.substr(0, row.find_last_not_of(' ') + 1);
    }

    // Opens the phantom at path, keeps the box as it stood while the alert
    // waited, and checks the screen and the cursor (row * 100 + column) after.
    void open_and_watch(const std::string& path, int cursor = 307)
    {
        f.pc().on_key_wait = [this] {
            key_waits++;
            for (int r = 10; r <= 20; r++) {
                std::string row;
                for (int c = 14; c <= 65; c++) {
                    uint16_t cell = sim::screen_cell(f.pc(), r, c);
                    row.push_back(static_cast<char>(cell & 0xFF));
                    box_attrs.push_back(static_cast<uint8_t>(cell >> 8));
                }
                box_chars.push_back(row);
            }
            f.pc().push_key('x', 0x2D);
            return sim::key_wait_result::keys_ready;
        };
        std::string before(reinterpret_cast<const char*>(f.pc().at({0, 0xB800})), 4000);
        EXPECT_EQ(open_file("C:" + path), dos_err_file_not_found);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.pc().at({0, 0xB800})), 4000), before)
            << "screen restored";
        int row, col;
        sim::cursor_of(f.pc(), &row, &col);
        EXPECT_EQ(row * 100 + col, cursor) << "cursor restored";
        EXPECT_FALSE(f.pc().key_waiting()) << "the key was consumed";
    }
};

TEST_F(alert_box, a_ten_character_path)
{
    install();
    std::filesystem::create_directories(f.root() / "D");
    make_phantom("C:\\D\\FILE.XY");
    fill_screen();
    open_and_watch("\\D\\FILE.XY");
    std::vector<std::string> want = {
        top,
        box_row(" Your program has opened a file which has"),
        box_row(" probably been migrated to tape:"),
        box_row(at(21, "\\D\\FILE.XY")),
        box_row(""),
        box_row(" To RESTORE it - run:"),
        box_row(at(14, command + "\\D\\FILE.XY")),
        box_row(""),
        box_row(" Press any key to continue "),
        box_row(""),
        bottom,
    };
    EXPECT_EQ(box_chars, want);
    EXPECT_EQ(box_attrs, std::vector<uint8_t>(11 * 52, 0x70)) << "07h under the box at row 12, column 50";
}

// What programs print reaches the screen, the monitor's banner above lines
// that run under the box, and the alert puts all of it back.
TEST_F(alert_box, the_text_programs_printed_is_there_again_after_the_alert)
{
    install();
    make_phantom("C:\\OLD.DAT");
    for (int i = 4; i < 24; i++) {
        std::string line = "row " + std::to_string(i) + ": a line of the program's output, wider than the box is\r\n";
        uint16_t stored = 0;
        ASSERT_EQ(dos_write(1, line.data(), static_cast<uint16_t>(line.size()), &stored), 0);
    }
    EXPECT_EQ(screen_row(1), "Velmora Daemon - Version 1.6");
    EXPECT_EQ(screen_row(3), "ZEMWATCH: Installation complete");
    EXPECT_EQ(screen_row(15), "row 15: a line of the program's output, wider than the box is");
    open_and_watch("\\OLD.DAT", 2400);
    ASSERT_EQ(box_chars.size(), 11u);
    EXPECT_EQ(box_chars[5], box_row(" To RESTORE it - run:")) << "the box stood over the text";
    EXPECT_EQ(screen_row(15), "row 15: a line of the program's output, wider than the box is");
}

TEST_F(alert_box, a_sixty_character_path_wraps)
{
    install();
    std::string dirs = "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF";
    std::filesystem::create_directories(f.root() / "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF");
    std::string p = dirs + "\\G.DAT";
    ASSERT_EQ(p.size(), 60u);
    make_phantom("C:" + p);
    fill_screen();
    open_and_watch(p);
    std::vector<std::string> want = {
        top,
        box_row(" Your program has opened a file which has"),
        box_row(" probably been migrated to tape:"),
        box_row(" " + p.substr(0, 49)),
        box_row(p.substr(49)),
        box_row(""),
        box_row(" To RESTORE it - run:"),
        box_row(" " + command + p.substr(0, 36)),
        box_row(p.substr(36)),
        box_row(" Press any key to continue "),
        bottom,
    };
    EXPECT_EQ(box_chars, want);
}

TEST(alert_attribute, swaps_colours_and_avoids_invisible_ones)
{
    struct {
        uint8_t under, alert;
    } cases[] = {{0x07, 0x70}, {0x1F, 0x71}, {0x00, 0x01}, {0x77, 0x77}, {0xF7, 0x7E}, {0x66, 0x66}, {0xE6, 0x6F}};
    for (const auto& c : cases)
        EXPECT_EQ(alert_attr_of(c.under), c.alert) << std::hex << int(c.under);
}

// Outside the 80-column text modes the tune plays and the open is refused.
TEST_F(watch_fixture, the_tune_plays_in_other_video_modes)
{
    install();
    make_phantom("C:\\OLD.DAT");
    make_phantom("C:\\OLD2.DAT");
    for (uint8_t mode : {uint8_t{4}, uint8_t{1}}) {
        f.pc().speaker.clear();
        regs r{};
        r.ax = mode;
        f.pc().intr(0x10, r);
        EXPECT_EQ(open_file(mode == 4 ? "C:\\OLD.DAT" : "C:\\OLD2.DAT"), dos_err_file_not_found);
        EXPECT_EQ(key_waits, 0);
        const auto& s = f.pc().speaker;
        ASSERT_EQ(s.size(), 8u);
        const long hz[8] = {235, 264, 313, 235, 264, 235, 296, 264};
        const uint64_t units[8] = {25, 12, 12, 12, 6, 25, 25, 12};
        for (size_t i = 0; i < 8; i++) {
            EXPECT_EQ(std::lround(sim::sound_hz(s[i])), hz[i]) << i;
            EXPECT_EQ(s[i].to_time - s[i].from_time, units[i] * 983) << "tone_loops = 98304 / 100 ticks";
        }
        EXPECT_EQ(s[3].from_time - s[2].to_time, 12u * 2801) << "a rest of 12 delay blocks";
        EXPECT_EQ(f.pc().port61 & 3, 0) << "speaker off at the end";
    }
}

} // namespace
