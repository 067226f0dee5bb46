// BIOS keyboard services (interrupt 16h) written over platform/backend.h.
#include "platform/bios.h"

uint16_t bios_read_key() // 00h
{
    regs r = {};
    intr(0x16, &r);
    return r.ax;
}

bool bios_key_waiting(uint16_t* key) // 01h
{
    regs r = {};
    r.ax = 0x0100;
    intr(0x16, &r);
    if (r.flags & flag_zero)
        return false;
    *key = r.ax;
    return true;
}

uint8_t bios_shift_state() // 02h
{
    regs r = {};
    r.ax = 0x0200;
    intr(0x16, &r);
    return reg_lo(r.ax);
}
