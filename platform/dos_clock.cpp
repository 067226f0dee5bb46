// DOS date, time, vector and verify services.
#include "platform/dos.h"
#include "platform/dos_call.h"

#if __STDC_HOSTED__            // on DOS: platform/dos/services.asm
void dos_get_date(dos_date* d) // 2Ah
{
    regs r = dos_regs(0x2A00);
    intr(0x21, &r);
    d->year = r.cx;
    d->month = reg_hi(r.dx);
    d->day = reg_lo(r.dx);
    d->weekday = reg_lo(r.ax);
}
#endif

bool dos_set_date(const dos_date* d) // 2Bh
{
    regs r = dos_regs(0x2B00);
    r.cx = d->year;
    r.dx = make_word(d->month, d->day);
    intr(0x21, &r);
    return reg_lo(r.ax) == 0;
}

#if __STDC_HOSTED__            // on DOS: platform/dos/services.asm
void dos_get_time(dos_time* t) // 2Ch
{
    regs r = dos_regs(0x2C00);
    intr(0x21, &r);
    t->hour = reg_hi(r.cx);
    t->minute = reg_lo(r.cx);
    t->second = reg_hi(r.dx);
    t->hundredths = reg_lo(r.dx);
}
#endif

bool dos_set_time(const dos_time* t) // 2Dh
{
    regs r = dos_regs(0x2D00);
    r.cx = make_word(t->hour, t->minute);
    r.dx = make_word(t->second, t->hundredths);
    intr(0x21, &r);
    return reg_lo(r.ax) == 0;
}

#if __STDC_HOSTED__               // on DOS: platform/dos/services.asm
far_ptr dos_get_vector(uint8_t n) // 35h
{
    regs r = dos_regs(make_word(0x35, n));
    intr(0x21, &r);
    return far_ptr{r.bx, r.es};
}

void dos_set_vector(uint8_t n, far_ptr p) // 25h
{
    regs r = dos_regs(make_word(0x25, n));
    set_ds_dx(&r, p);
    intr(0x21, &r);
}
#endif

void dos_set_verify(bool on) // 2Eh
{
    regs r = dos_regs(make_word(0x2E, on ? 1 : 0));
    intr(0x21, &r);
}

bool dos_get_verify() // 54h
{
    regs r = dos_regs(0x5400);
    intr(0x21, &r);
    return reg_lo(r.ax) != 0;
}

uint8_t dos_fcb_open(far_ptr fcb) // 0Fh
{
    regs r = dos_regs(0x0F00);
    set_ds_dx(&r, fcb);
    intr(0x21, &r);
    return reg_lo(r.ax);
}
