// The alert: an 11 x 52 box over the middle of the screen, drawn and
// removed cell by cell through the video BIOS, naming the phantom and the
// command that restores it, shown until a key is pressed.
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "watch/monitor.h"

constexpr uint8_t box_top = 10;       // screen row of box row 0
constexpr uint8_t box_left = 14;      // screen column of box column 0
constexpr uint8_t character_mode = 1; // put_window: one byte a cell, in alert_attr
constexpr uint8_t cell_mode = 2;      // put_window: 16-bit cells with their own attributes

static const char opened_line[] = "Your program has opened a file which has";
static const char migrated_line[] = "probably been migrated to tape:";
static const char restore_label[] = "To RESTORE it - run:";
static const char restore_command[13] = "ZEM2DISK /RO"; // with its NUL: all 13 drawn
static const char press_key[] = "Press any key to continue ";

bool alert_mode_ok()
{
    uint8_t mode, columns, page;
    bios_get_video_mode(&mode, &columns, &page); // 0Fh
    return mode == 2 || mode == 3 || mode == 7;
}

static void save_window()
{
    uint8_t mode, columns;
    bios_get_video_mode(&mode, &columns, &res.saved_page);           // 0Fh
    bios_get_cursor(res.saved_page, &res.saved_row, &res.saved_col); // 03h
    for (uint8_t r = 0; r < box_rows; r++)
        for (uint8_t c = 0; c < box_cols; c++) {
            bios_set_cursor(res.saved_page, box_top + r, box_left + c);         // 02h
            res.window_save[r * box_cols + c] = bios_read_cell(res.saved_page); // 08h
        }
    bios_set_cursor(res.saved_page, box_top, box_left);
    uint8_t attr = static_cast<uint8_t>(bios_read_cell(res.saved_page) >> 8);
    bios_scroll_up(0, attr, box_top, box_left, box_top + box_rows - 1, box_left + box_cols - 1); // 06h
}

// Swaps foreground and background (the blink bit becomes the intensity
// bit), then steers clear of the combinations that would hide the text.
uint8_t alert_attr_of(uint8_t a)
{
    uint8_t v = static_cast<uint8_t>(((a & 0x07) << 4) | (a >> 4));
    if ((v >> 4 == (v & 0x0F) && v <= 0x55) || v == 0x6E) // 00h, 11h .. 55h, 6Eh
        v++;
    else if (v == 0x7F)
        v--;
    return v;
}

static void put_text(int row, int col, const char* text, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        size_t at = static_cast<size_t>(row) * box_cols + static_cast<size_t>(col) + i;
        if (at < sizeof res.alert_template)
            res.alert_template[at] = static_cast<uint8_t>(text[i]);
    }
}

static void draw_frame()
{
    for (int r = 0; r < box_rows; r++) {
        uint8_t* row = &res.alert_template[r * box_cols];
        bool top = r == 0, bottom = r == box_rows - 1;
        memset(row, top || bottom ? 0xCD : ' ', box_cols);
        row[0] = top ? 0xC9 : bottom ? 0xC8 : 0xBA;
        row[box_cols - 1] = top ? 0xBB : bottom ? 0xBC : 0xBA;
    }
    put_text(1, 2, opened_line, sizeof opened_line - 1);
    put_text(2, 2, migrated_line, sizeof migrated_line - 1);
}

// Writes text from column col of row: at most 51 - col characters there,
// the rest from column 1 of the next row on.
static void put_wrapped(int row, int col, const char* text, size_t n)
{
    size_t first = static_cast<size_t>(51 - col);
    if (n <= first) {
        put_text(row, col, text, n);
        return;
    }
    put_text(row, col, text, first);
    put_text(row + 1, 1, text + first, n - first);
}

void build_alert(const char* p)
{
    res.alert_attr = alert_attr_of(static_cast<uint8_t>(res.window_save[2 * box_cols + 36] >> 8));
    draw_frame();
    size_t len = strlen(p);
    int start = len < 52 ? static_cast<int>((52 - len) / 2) : 2;
    int r = len < 52 ? 5 : 6;
    put_wrapped(3, start, p, len);
    put_text(r, 2, restore_label, sizeof restore_label - 1);
    int cmd = len + 13 < 52 ? static_cast<int>((52 - (len + 13)) / 2) : 2;
    put_text(r + 1, cmd, restore_command, sizeof restore_command);
    put_wrapped(r + 1, cmd + 13, p, len);
    put_text(r + 3, 2, press_key, sizeof press_key - 1);
}

static void put_window(const void* source, uint8_t mode)
{
    for (uint8_t r = 0; r < box_rows; r++)
        for (uint8_t c = 0; c < box_cols; c++) {
            size_t i = static_cast<size_t>(r) * box_cols + c;
            bios_set_cursor(res.saved_page, box_top + r, box_left + c); // 02h
            if (mode == character_mode) {
                bios_write_cell(res.saved_page, static_cast<const uint8_t*>(source)[i], res.alert_attr, 1); // 09h
            } else {
                uint16_t cell = static_cast<const uint16_t*>(source)[i];
                bios_write_cell(res.saved_page, static_cast<uint8_t>(cell & 0xFF), static_cast<uint8_t>(cell >> 8), 1);
            }
        }
    bios_set_cursor(res.saved_page, res.saved_row, res.saved_col);
}

static void wait_key()
{
    uint8_t c;
    while (!dos_direct_input(&c)) // 06h, DL = FFh
        ;
}

void show_alert(const char* p)
{
    save_window();
    build_alert(p);
    put_window(res.alert_template, character_mode);
    wait_key();
    put_window(res.window_save, cell_mode);
}
