// The BIOS timer: the handler at the end of the chain on vector 08h counts
// the tick at 0040:006Ch and sets the midnight flag at 0040:0070h; ticks are
// delivered on demand (a harness, or the delay loop's virtual speed).
#include "platform/bios_data.h"
#include "sim/bios/bios.h"
#include "sim/bios/devices.h"

namespace sim {

static void count_tick(pc& p)
{
    uint32_t t = p.bios_ticks() + 1;
    if (t >= ticks_per_day) {
        t = 0;
        p.poke8({bda_midnight, bda}, 1);
    }
    p.poke16({bda_tick_count, bda}, static_cast<uint16_t>(t & 0xFFFF));
    p.poke16({bda_tick_count + 2, bda}, static_cast<uint16_t>(t >> 16));
}

void deliver_tick(pc& p)
{
    p.ticks_delivered++;
    p.steps_into_tick = 0;
    regs r{};
    r.flags = flag_interrupt;
    p.intr(0x08, r);
}

void install_timer(pc& p)
{
    p.set_vector(0x08, p.add_rom_entry([&p](regs&) { count_tick(p); }));
}

} // namespace sim
