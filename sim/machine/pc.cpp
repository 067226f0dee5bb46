// The simulated PC's memory, vector table, interrupt dispatch, fault switch
// and BIOS keyboard buffer.
#include "sim/machine/pc.h"

#include <cstring>

#include "platform/bios_data.h"
#include "platform/dos.h"
#include "sim/machine/process.h"
#include "sim/kernel/write_log.h"

namespace sim {

// The fault a line of the description's [faults] arms (DOS error 5).
static fault fault_of(const fault_desc& d)
{
    fault f;
    f.service = d.service;
    f.nth = d.nth;
    f.from_nth_on = d.mode == fault_mode::always;
    // A write cut short still succeeds, so it carries no DOS error; short_write keeps its default
    // of -1.
    f.error = d.mode == fault_mode::half_write ? 0 : dos_err_access_denied;
    f.half_write = d.mode == fault_mode::half_write;
    return f;
}

// The trailing () zeroes the memory, so vectors and BIOS data not set below start at 0. The faults
// come from the description in its order, which fault_for depends on when several match.
pc::pc(const machine_desc& m) : machine(m), memory(new uint8_t[memory_size]())
{
    // The keyboard buffer: 16 words at 0040:001E, offsets relative to 0040h.
    poke16({bda_kbd_start, bda}, bda_kbd_buffer);
    poke16({bda_kbd_end, bda}, bda_kbd_buffer + bda_kbd_buffer_size);
    poke16({bda_kbd_head, bda}, bda_kbd_buffer);
    poke16({bda_kbd_tail, bda}, bda_kbd_buffer);
    poke16({bda_memory_kib, bda}, 640); // conventional memory in KiB
    install_bios(*this);
    install_dos_services(*this);
    for (const fault_desc& d : m.faults)
        faults.push_back(fault_of(d));
    open_write_log(*this);
}

pc::~pc()
{
    release_residents(*this);
    close_write_log(*this);
}

// Low byte first, as on the 8086. Each byte is located separately, so p may be odd.
uint16_t pc::peek16(far_ptr p)
{
    far_ptr q = far_add(p, 1);
    return static_cast<uint16_t>(*at(p) | (*at(q) << 8));
}

void pc::poke16(far_ptr p, uint16_t v)
{
    *at(p) = static_cast<uint8_t>(v & 0xFF);
    *at(far_add(p, 1)) = static_cast<uint8_t>(v >> 8);
}

std::string pc::peek_text(far_ptr p, size_t max)
{
    std::string s;
    for (size_t i = 0; i < max; i++) {
        uint8_t c = peek8(far_add(p, static_cast<uint16_t>(i)));
        if (c == 0)
            break;
        s.push_back(static_cast<char>(c));
    }
    return s;
}

void pc::poke_text(far_ptr p, const std::string& s)
{
    for (size_t i = 0; i < s.size(); i++)
        poke8(far_add(p, static_cast<uint16_t>(i)), static_cast<uint8_t>(s[i]));
    poke8(far_add(p, static_cast<uint16_t>(s.size())), 0);
}

// A vector takes four bytes, offset before segment: 21h lies at 0000:0084, with its segment at
// 0000:0086. The inline vector() reads the same layout.
void pc::set_vector(uint8_t n, far_ptr p)
{
    far_ptr v{static_cast<uint16_t>(n * 4), 0};
    poke16(v, p.off);
    poke16(far_add(v, 2), p.seg);
}

// The returned offset is the index into rom_entries that call() looks up, so entries must keep
// their positions: the first is F000:0000, the next F000:0001.
far_ptr pc::add_rom_entry(std::function<void(regs&)> fn)
{
    rom_entries.push_back(std::move(fn));
    return far_ptr{static_cast<uint16_t>(rom_entries.size() - 1), rom_segment};
}

// A handler already registered gets its old address back, so repeated installs neither grow the
// table nor change what a program sees in the vector.
far_ptr pc::module_entry(interrupt_handler h)
{
    for (size_t i = 0; i < module_entries.size(); i++)
        if (module_entries[i] == h)
            return far_ptr{static_cast<uint16_t>(i), module_entry_segment};
    module_entries.push_back(h);
    return far_ptr{static_cast<uint16_t>(module_entries.size() - 1), module_entry_segment};
}

// Advances the counter of every fault for this service, even when another one fires, so it must be
// called once per DOS call. If several fire together, the last in the list wins.
fault* pc::fault_for(uint8_t service)
{
    fault* fired = nullptr;
    for (fault& f : faults) {
        if (f.service != service)
            continue;
        f.seen++;
        if (f.seen == f.nth || (f.from_nth_on && f.seen > f.nth))
            fired = &f;
    }
    return fired;
}

bool pc::key_waiting() { return peek16({bda_kbd_head, bda}) != peek16({bda_kbd_tail, bda}); }

bool pc::push_key(uint8_t ascii, uint8_t scan)
{
    uint16_t start = peek16({bda_kbd_start, bda});
    uint16_t end = peek16({bda_kbd_end, bda});
    uint16_t head = peek16({bda_kbd_head, bda});
    uint16_t tail = peek16({bda_kbd_tail, bda});
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= end)
        next = start;
    // One slot stays free, since head equal to tail means empty; 16 words thus hold 15 keys. With
    // the tail at 3Ch, next reaches the end 3Eh and wraps to 1Eh, and a head at 1Eh then means
    // full.
    if (next == head)
        return false;
    poke16({tail, bda}, make_word(scan, ascii));
    poke16({bda_kbd_tail, bda}, next);
    return true;
}

// Does not test for an empty buffer: called then, it would return a stale word and move the head
// past the tail.
uint16_t pc::pop_key()
{
    uint16_t start = peek16({bda_kbd_start, bda});
    uint16_t end = peek16({bda_kbd_end, bda});
    uint16_t head = peek16({bda_kbd_head, bda});
    uint16_t key = peek16({head, bda});
    uint16_t next = static_cast<uint16_t>(head + 2);
    if (next >= end)
        next = start;
    poke16({bda_kbd_head, bda}, next);
    return key;
}

uint16_t pc::wait_key()
{
    // The buffer is tested again after each callback, so a keys_ready answer that brought no key
    // just asks again.
    while (!key_waiting()) {
        if (!on_key_wait || on_key_wait() == key_wait_result::end_of_input)
            end_run(1);
    }
    return pop_key();
}

// Unlike wait_key, this takes nothing from the buffer and lets the run continue at the end of
// input. A pending second half of an extended key counts as a key.
bool pc::key_coming()
{
    while (!key_waiting() && pending_scan == 0)
        if (!on_key_wait || on_key_wait() == key_wait_result::end_of_input)
            return false;
    return true;
}

void pc::end_run(uint8_t code)
{
    // Both fields must be set before exit_current, because control does not come back here.
    run_ending = true;
    run_end_code = code;
    exit_current(*this, code, false, 0);
}

uint32_t pc::bios_ticks()
{
    return static_cast<uint32_t>(peek16({bda_tick_count, bda})) |
           (static_cast<uint32_t>(peek16({bda_tick_count + 2, bda})) << 16);
}

} // namespace sim
