// BIOS video services (interrupt 10h) written over platform/backend.h.
#include "platform/bios.h"

static regs video_regs(uint8_t ah, uint8_t al)
{
    regs r = {};
    r.ax = make_word(ah, al);
    return r;
}

void bios_set_video_mode(uint8_t mode) // 00h
{
    regs r = video_regs(0x00, mode);
    intr(0x10, &r);
}

#if __STDC_HOSTED__                                                      // on DOS: platform/dos/services.asm
void bios_get_video_mode(uint8_t* mode, uint8_t* columns, uint8_t* page) // 0Fh
{
    regs r = video_regs(0x0F, 0);
    intr(0x10, &r);
    *mode = reg_lo(r.ax);
    *columns = reg_hi(r.ax);
    *page = reg_hi(r.bx);
}

void bios_set_cursor(uint8_t page, uint8_t row, uint8_t col) // 02h
{
    regs r = video_regs(0x02, 0);
    r.bx = make_word(page, 0);
    r.dx = make_word(row, col);
    intr(0x10, &r);
}

void bios_get_cursor(uint8_t page, uint8_t* row, uint8_t* col) // 03h
{
    regs r = video_regs(0x03, 0);
    r.bx = make_word(page, 0);
    intr(0x10, &r);
    *row = reg_hi(r.dx);
    *col = reg_lo(r.dx);
}

void bios_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) // 06h
{
    regs r = video_regs(0x06, lines);
    r.bx = make_word(attr, 0);
    r.cx = make_word(top, left);
    r.dx = make_word(bottom, right);
    intr(0x10, &r);
}

uint16_t bios_read_cell(uint8_t page) // 08h
{
    regs r = video_regs(0x08, 0);
    r.bx = make_word(page, 0);
    intr(0x10, &r);
    return r.ax;
}

void bios_write_cell(uint8_t page, uint8_t ch, uint8_t attr, uint16_t count) // 09h
{
    regs r = video_regs(0x09, ch);
    r.bx = make_word(page, attr);
    r.cx = count;
    intr(0x10, &r);
}
#endif
