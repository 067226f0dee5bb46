// The BIOS keyboard services (interrupt 16h) over the keyboard buffer in
// the BIOS data area, and the shift-state bytes at 0040:0017h and 0018h.
#include "platform/bios_data.h"
#include "sim/bios/bios.h"

namespace sim {

static void set_zero(regs& r, bool on)
{
    r.flags = static_cast<uint16_t>(on ? (r.flags | flag_zero) : (r.flags & ~flag_zero));
}

static void keyboard_service(pc& p, regs& r)
{
    switch (reg_hi(r.ax)) {
    case 0x00: // read a key, waiting for one
    case 0x10:
        r.ax = p.wait_key();
        break;
    case 0x01: // is a key waiting? ZF set when none; the key stays in the buffer
    case 0x11:
        set_zero(r, !p.key_waiting());
        if (p.key_waiting())
            r.ax = p.peek16({p.peek16({bda_kbd_head, bda}), bda});
        break;
    case 0x02: // shift state byte
        set_lo(&r.ax, p.peek8({bda_shift_state, bda}));
        break;
    case 0x12: // both shift state bytes
        r.ax = p.peek16({bda_shift_state, bda});
        break;
    default:
        break;
    }
}

void install_keyboard_bios(pc& p)
{
    p.poke16({bda_shift_state, bda}, 0);
    p.set_vector(0x16, p.add_rom_entry([&p](regs& r) { keyboard_service(p, r); }));
}

} // namespace sim
