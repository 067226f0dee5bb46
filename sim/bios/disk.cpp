// BIOS disk services (interrupt 13h) for the diskette drives A and B: reset
// 00h, status of the last operation 01h, verify sectors 04h, drive
// parameters 08h. A diskette in the drive answers status 0; an empty or
// undescribed drive answers 80h (not ready, time-out) with carry, and
// nothing ever prompts. The last status is kept at 0040:0041h.
#include "platform/bios_data.h"
#include "sim/bios/bios.h"
#include "sim/kernel/internal.h"

namespace sim {

constexpr uint8_t status_ok = 0x00;
constexpr uint8_t status_bad_command = 0x01;
constexpr uint8_t status_not_ready = 0x80;

// True when BIOS drive dl holds a readable medium.
static bool medium_in(pc& p, uint8_t dl)
{
    uint8_t d = dl < 0x80 ? dl : static_cast<uint8_t>(dl - 0x80 + 2);
    if (dl < 0x80 && dl > 1)
        return false;
    const drive_desc* desc = described_drive(p, d);
    if (desc == nullptr || (dl < 0x80) != (desc->kind == drive_kind::floppy))
        return false;
    return desc->kind != drive_kind::floppy || (desc->present && !desc->dir.empty());
}

static void finish(pc& p, regs& r, uint8_t status)
{
    set_hi(&r.ax, status);
    p.poke8({bda_diskette_status, bda}, status);
    if (status)
        r.flags |= flag_carry;
    else
        r.flags = static_cast<uint16_t>(r.flags & ~flag_carry);
}

// 08h: a 1.44 MB drive (80 cylinders, 2 heads, 18 sectors).
static void drive_parameters(pc& p, regs& r)
{
    uint8_t dl = reg_lo(r.dx);
    const drive_desc* desc = dl < 2 ? described_drive(p, dl) : nullptr;
    if (desc == nullptr || desc->kind != drive_kind::floppy)
        return finish(p, r, status_bad_command);
    uint8_t floppies = (described_drive(p, 0) ? 1 : 0) + (described_drive(p, 1) ? 1 : 0);
    r.bx = 0x0004;
    r.cx = make_word(79, 18);
    r.dx = make_word(1, floppies);
    r.es = 0;
    r.di = 0;
    finish(p, r, status_ok);
}

static void disk_service(pc& p, regs& r)
{
    uint8_t dl = reg_lo(r.dx);
    switch (reg_hi(r.ax)) {
    case 0x00: // reset
        return finish(p, r, medium_in(p, dl) ? status_ok : status_not_ready);
    case 0x01: { // status of the last operation
        uint8_t last = p.peek8({bda_diskette_status, bda});
        set_lo(&r.ax, last);
        return finish(p, r, last);
    }
    case 0x04: { // verify sectors
        bool ok = medium_in(p, dl);
        set_lo(&r.ax, ok ? reg_lo(r.ax) : 0);
        return finish(p, r, ok ? status_ok : status_not_ready);
    }
    case 0x08:
        return drive_parameters(p, r);
    default:
        return finish(p, r, status_bad_command);
    }
}

void install_disk_bios(pc& p)
{
    p.set_vector(0x13, p.add_rom_entry([&p](regs& r) { disk_service(p, r); }));
}

} // namespace sim
