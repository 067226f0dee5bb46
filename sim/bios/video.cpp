// The BIOS video services (interrupt 10h) on the text screen: mode, page,
// cursor, read and write of character and attribute, scroll, teletype.
// Text pages live in video memory (B800h, or B000h in mode 7) as on a PC;
// the mode, the cursors and the active page live in the BIOS data area.
#include "platform/bios_data.h"
#include "sim/bios/bios.h"
#include "sim/bios/devices.h"

#include <algorithm>

namespace sim {

constexpr int screen_rows = 25;
constexpr uint16_t blank_cell = 0x0720; // a space in light grey on black

uint8_t video_mode(pc& p) { return p.peek8({bda_video_mode, bda}); }
uint8_t active_page(pc& p) { return p.peek8({bda_active_page, bda}); }
bool text_mode(uint8_t mode) { return mode <= 3 || mode == 7; }
int screen_columns(pc& p) { return p.peek16({bda_columns, bda}); }

static uint16_t video_segment(pc& p) { return video_mode(p) == 7 ? 0xB000 : 0xB800; }
static uint8_t pages_of(pc& p) { return video_mode(p) == 7 ? 1 : (screen_columns(p) == 40 ? 8 : 4); }

static far_ptr cell_at(pc& p, uint8_t page, int row, int col)
{
    uint32_t off = static_cast<uint32_t>(page) * p.peek16({bda_page_size, bda}) +
                   static_cast<uint32_t>(row * screen_columns(p) + col) * 2;
    return far_ptr{static_cast<uint16_t>(off), video_segment(p)};
}

uint16_t screen_cell(pc& p, int row, int col)
{
    if (!text_mode(video_mode(p)) || row < 0 || row >= screen_rows || col < 0 || col >= screen_columns(p))
        return 0;
    return p.peek16(cell_at(p, active_page(p), row, col));
}

static void get_cursor(pc& p, uint8_t page, int* row, int* col)
{
    uint16_t w = p.peek16({static_cast<uint16_t>(bda_cursors + 2 * (page & 7)), bda});
    *row = w >> 8;
    *col = w & 0xFF;
}

static void put_cursor(pc& p, uint8_t page, int row, int col)
{
    p.poke16({static_cast<uint16_t>(bda_cursors + 2 * (page & 7)), bda},
             make_word(static_cast<uint8_t>(row), static_cast<uint8_t>(col)));
}

void cursor_of(pc& p, int* row, int* col) { get_cursor(p, active_page(p), row, col); }

void set_video_mode(pc& p, uint8_t mode_and_flag)
{
    uint8_t mode = mode_and_flag & 0x7F;
    bool clear = (mode_and_flag & 0x80) == 0;
    p.poke8({bda_video_mode, bda}, mode);
    bool wide = !(mode <= 1 || mode == 4 || mode == 5 || mode == 0x0D);
    p.poke16({bda_columns, bda}, wide ? 80 : 40);
    p.poke16({bda_page_size, bda}, text_mode(mode) ? (wide ? 0x1000 : 0x800) : 0x4000);
    p.poke16({bda_page_start, bda}, 0);
    p.poke8({bda_active_page, bda}, 0);
    p.poke8({bda_rows_less_1, bda}, screen_rows - 1);
    p.poke16({bda_cursor_shape, bda}, mode == 7 ? 0x0B0C : 0x0607);
    for (uint8_t page = 0; page < 8; page++)
        put_cursor(p, page, 0, 0);
    if (!clear)
        return;
    far_ptr base{0, video_segment(p)};
    for (uint32_t i = 0; i < 0x4000; i += 2)
        p.poke16(far_add(base, static_cast<uint16_t>(i)), text_mode(mode) ? blank_cell : 0);
}

// 06h and 07h: scrolls the window up (or down) by lines, 0 clears it.
static void scroll(pc& p, regs& r, bool up)
{
    if (!text_mode(video_mode(p)))
        return;
    int top = reg_hi(r.cx), left = reg_lo(r.cx);
    int bottom = std::min<int>(reg_hi(r.dx), screen_rows - 1);
    int right = std::min<int>(reg_lo(r.dx), screen_columns(p) - 1);
    if (top > bottom || left > right)
        return;
    int height = bottom - top + 1;
    int lines = reg_lo(r.ax);
    if (lines == 0 || lines > height)
        lines = height;
    uint8_t page = active_page(p);
    uint16_t blank = make_word(reg_hi(r.bx), ' ');
    for (int i = 0; i < height; i++) {
        int row = up ? top + i : bottom - i;
        int from = up ? row + lines : row - lines;
        for (int col = left; col <= right; col++) {
            bool inside = up ? from <= bottom : from >= top;
            p.poke16(cell_at(p, page, row, col), inside ? p.peek16(cell_at(p, page, from, col)) : blank);
        }
    }
}

// 09h and 0Ah: count copies from the cursor on, the cursor stays.
static void write_cells(pc& p, regs& r, bool with_attribute)
{
    if (!text_mode(video_mode(p)))
        return;
    uint8_t page = reg_hi(r.bx) % pages_of(p);
    int row, col;
    get_cursor(p, page, &row, &col);
    int cols = screen_columns(p);
    for (uint32_t i = 0, at = static_cast<uint32_t>(row * cols + col);
         i < r.cx && at < static_cast<uint32_t>(screen_rows * cols); i++, at++) {
        far_ptr c = cell_at(p, page, static_cast<int>(at / cols), static_cast<int>(at % cols));
        uint8_t attr = with_attribute ? reg_lo(r.bx) : static_cast<uint8_t>(p.peek16(c) >> 8);
        p.poke16(c, make_word(attr, reg_lo(r.ax)));
    }
}

static void read_cell(pc& p, regs& r) // 08h
{
    if (!text_mode(video_mode(p))) {
        r.ax = 0;
        return;
    }
    uint8_t page = reg_hi(r.bx) % pages_of(p);
    int row, col;
    get_cursor(p, page, &row, &col);
    r.ax = p.peek16(cell_at(p, page, row, col));
}

static void teletype(pc& p, regs& r) // 0Eh
{
    if (!text_mode(video_mode(p)))
        return;
    uint8_t page = active_page(p);
    int row, col;
    get_cursor(p, page, &row, &col);
    uint8_t c = reg_lo(r.ax);
    if (c == '\r') {
        col = 0;
    } else if (c == '\n') {
        row++;
    } else if (c == '\b') {
        col = col > 0 ? col - 1 : 0;
    } else if (c != 7) {
        far_ptr at = cell_at(p, page, row, col);
        p.poke16(at, make_word(static_cast<uint8_t>(p.peek16(at) >> 8), c));
        if (++col >= screen_columns(p)) {
            col = 0;
            row++;
        }
    }
    if (row >= screen_rows) {
        regs s{};
        s.ax = 0x0601;
        s.bx = make_word(static_cast<uint8_t>(p.peek16(cell_at(p, page, screen_rows - 1, 0)) >> 8), 0);
        s.dx = make_word(screen_rows - 1, static_cast<uint8_t>(screen_columns(p) - 1));
        scroll(p, s, true);
        row = screen_rows - 1;
    }
    put_cursor(p, page, row, col);
}

static void video_service(pc& p, regs& r)
{
    switch (reg_hi(r.ax)) {
    case 0x00:
        set_video_mode(p, reg_lo(r.ax));
        break;
    case 0x01:
        p.poke16({bda_cursor_shape, bda}, r.cx);
        break;
    case 0x02:
        put_cursor(p, reg_hi(r.bx), reg_hi(r.dx), reg_lo(r.dx));
        break;
    case 0x03: {
        int row, col;
        get_cursor(p, reg_hi(r.bx), &row, &col);
        r.dx = make_word(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
        r.cx = p.peek16({bda_cursor_shape, bda});
        break;
    }
    case 0x05:
        if (reg_lo(r.ax) < pages_of(p)) {
            p.poke8({bda_active_page, bda}, reg_lo(r.ax));
            p.poke16({bda_page_start, bda}, static_cast<uint16_t>(reg_lo(r.ax) * p.peek16({bda_page_size, bda})));
        }
        break;
    case 0x06:
        scroll(p, r, true);
        break;
    case 0x07:
        scroll(p, r, false);
        break;
    case 0x08:
        read_cell(p, r);
        break;
    case 0x09:
        write_cells(p, r, true);
        break;
    case 0x0A:
        write_cells(p, r, false);
        break;
    case 0x0E:
        teletype(p, r);
        break;
    case 0x0F:
        r.ax = make_word(static_cast<uint8_t>(screen_columns(p)), video_mode(p));
        r.bx = make_word(active_page(p), reg_lo(r.bx));
        break;
    default:
        break;
    }
}

void install_video_bios(pc& p)
{
    set_video_mode(p, 3);
    p.set_vector(0x10, p.add_rom_entry([&p](regs& r) { video_service(p, r); }));
}

} // namespace sim
