// BIOS diskette services (interrupt 13h): verify sectors, reset, status.
#include "platform/bios.h"

static uint8_t disk_call(uint8_t ah, uint8_t drive, regs* r)
{
    set_hi(&r->ax, ah);
    set_lo(&r->dx, drive);
    intr(0x13, r);
    return reg_hi(r->ax);
}

uint8_t bios_disk_verify(uint8_t drive, uint8_t cylinder, uint8_t head, uint8_t sector, uint8_t count) // 04h
{
    regs r = {};
    set_lo(&r.ax, count);
    set_hi(&r.cx, cylinder);
    set_lo(&r.cx, sector);
    set_hi(&r.dx, head);
    uint8_t status = disk_call(0x04, drive, &r);
    // A failing call that leaves AH clear still failed.
    if (status == 0 && (r.flags & flag_carry))
        return 0xFF;
    return status;
}

uint8_t bios_disk_reset(uint8_t drive) // 00h
{
    regs r = {};
    return disk_call(0x00, drive, &r);
}

uint8_t bios_disk_status(uint8_t drive) // 01h
{
    regs r = {};
    return disk_call(0x01, drive, &r);
}
