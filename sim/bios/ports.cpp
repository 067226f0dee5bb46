// Ports of the simulated PC: timer channel 2 (42h data, 43h control) and
// the speaker gate (61h). Every sound goes into the PC's speaker timeline:
// its count and when it went on and off.
#include "sim/bios/bios.h"
#include "sim/bios/devices.h"

namespace sim {

constexpr uint8_t speaker_bits = 0x03; // timer 2 gate and speaker data: both on = sound

static bool sounding(const pc& p) { return (p.port61 & speaker_bits) == speaker_bits; }

static void sound_on(pc& p)
{
    pc::speaker_sound s;
    s.divisor = p.pit2_count;
    s.from_tick = p.bios_ticks();
    s.from_time = virtual_time(p);
    p.speaker.push_back(s);
}

static void sound_off(pc& p)
{
    if (p.speaker.empty() || !p.speaker.back().sounding)
        return;
    pc::speaker_sound& s = p.speaker.back();
    s.to_tick = p.bios_ticks();
    s.to_time = virtual_time(p);
    s.sounding = false;
}

static void write_control(pc& p, uint8_t v) // 43h
{
    if ((v >> 6) == 2)                         // channel 2: a new count follows
        p.pit2_high_next = (v & 0x30) == 0x20; // high byte only
}

static void write_count(pc& p, uint8_t v) // 42h: low byte, then high byte
{
    if (!p.pit2_high_next) {
        p.pit2_low = v;
        p.pit2_high_next = true;
        return;
    }
    p.pit2_high_next = false;
    p.pit2_count = make_word(v, p.pit2_low);
    if (sounding(p)) { // the tone changes while the speaker is on
        sound_off(p);
        sound_on(p);
    }
}

static void write_gate(pc& p, uint8_t v) // 61h
{
    bool was = sounding(p);
    p.port61 = v;
    if (!was && sounding(p))
        sound_on(p);
    else if (was && !sounding(p))
        sound_off(p);
}

double sound_hz(const pc::speaker_sound& s) { return timer_clock_hz / (s.divisor ? s.divisor : 65536); }

void install_ports(pc& p)
{
    p.port_write = [&p](uint16_t port, uint8_t v) {
        if (port == 0x43)
            write_control(p, v);
        else if (port == 0x42)
            write_count(p, v);
        else if (port == 0x61)
            write_gate(p, v);
    };
    p.port_read = [&p](uint16_t port) -> uint8_t { return port == 0x61 ? p.port61 : 0xFF; };
}

} // namespace sim
