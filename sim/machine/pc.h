// The simulated PC: 1 MiB of real-mode memory with the vector table and the
// BIOS data area, interrupt dispatch through the vectors, the processes that
// run on it, and the state of its DOS kernel, BIOS and devices. Host only.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "sim/kernel/state.h"
#include "sim/machine/machine.h"

namespace sim {

constexpr uint32_t memory_size = 0x110000; // 1 MiB plus the area above it that FFFF:xxxx reaches

// Segments of the sim's own handlers ("ROM"): an entry is a far address
// whose offset indexes the entry table.
constexpr uint16_t rom_segment = 0xF000;
constexpr uint16_t module_entry_segment = 0xF800;

// Conventional memory handed to programs: from first_program_segment up to
// the top of memory (640 KiB).
constexpr uint16_t environment_segment_base = 0x0100;
constexpr uint16_t first_program_segment = 0x0200;
constexpr uint16_t top_of_memory_segment = 0xA000;

struct module_instance; // a loaded copy of a program module (machine/process.cpp)

// One program run: its memory block, its prefix, and where its exit returns.
struct process {
    uint16_t psp = 0;                   // segment of the program segment prefix
    uint16_t block_end = 0;             // first segment past the program's memory block
    uint16_t env = 0;                   // segment of its environment block
    uint32_t alloc_next = 0;            // linear address of the next conventional_alloc byte
    far_ptr dta{0x80, 0};               // disk transfer area (defaults to PSP:0080h)
    process* parent = nullptr;          // the program that executed it
    std::jmp_buf* exit_point = nullptr; // where 4Ch and 31h return to
    uint8_t exit_code = 0;              // code given to 4Ch or 31h
    bool resident = false;              // ended with 31h: memory, module and hooks stay
    module_instance* module = nullptr;  // the program's module, or null for built-in programs
    std::vector<void*> heap;            // mem_alloc blocks, freed at exit
    std::vector<uint32_t> heap_sizes;   // their sizes, in the same order
    std::string name;                   // program name, for messages
};

// A fault armed by a test: the nth call (1-based) of a DOS service, or every
// call from the nth on, fails with a DOS error; or a write stores fewer bytes.
struct fault {
    uint8_t service = 0; // AH of the interrupt 21h call
    uint32_t nth = 1;    // which call fails
    bool from_nth_on = false;
    int16_t error = 0;        // DOS error code to report (0 with short_write)
    int32_t short_write = -1; // >= 0: a write (40h) stores only this many bytes and succeeds
    bool half_write = false;  // a write (40h) stores half its bytes (rounded down) and succeeds
    uint32_t seen = 0;        // calls of the service counted so far
};

// What the console input does when a program needs a key and none is waiting.
enum class key_wait_result {
    keys_ready,   // keys were put into the keyboard buffer
    end_of_input, // no key will ever come: the run ends
};

class pc {
public:
    explicit pc(const machine_desc& m);
    ~pc();
    pc(const pc&) = delete;
    pc& operator=(const pc&) = delete;

    // Memory. Linear addresses wrap at memory_size.
    uint8_t* mem() { return memory.get(); }
    static uint32_t linear(far_ptr p) { return ((static_cast<uint32_t>(p.seg) << 4) + p.off) % memory_size; }
    uint8_t* at(far_ptr p) { return memory.get() + linear(p); }
    uint8_t peek8(far_ptr p) { return *at(p); }
    uint16_t peek16(far_ptr p);
    void poke8(far_ptr p, uint8_t v) { *at(p) = v; }
    void poke16(far_ptr p, uint16_t v);
    std::string peek_text(far_ptr p, size_t max);    // NUL-terminated text
    void poke_text(far_ptr p, const std::string& s); // with its NUL
    far_ptr vector(uint8_t n)
    {
        const uint8_t* v = memory.get() + n * 4; // the table at 0000:0000 never wraps
        return far_ptr{static_cast<uint16_t>(v[0] | (v[1] << 8)), static_cast<uint16_t>(v[2] | (v[3] << 8))};
    }
    void set_vector(uint8_t n, far_ptr p);

    // Interrupts: intr raises n through the vector table; call runs the
    // handler at address h. An address the sim does not know as a handler
    // sets carry and AX = 1 and logs nothing (a crashed PC would hang).
    // Inline: every DOS call of a program passes through both.
    void intr(uint8_t n, regs& r) { call(vector(n), r); }
    void call(far_ptr h, regs& r)
    {
        if (h.seg == dos_entry.seg && h.off == dos_entry.off && dos_dispatch) {
            dos_dispatch(*this, r);
            return;
        }
        if (h.seg == rom_segment && h.off < rom_entries.size()) {
            rom_entries[h.off](r);
            return;
        }
        if (h.seg == module_entry_segment && h.off < module_entries.size()) {
            module_entries[h.off](&r);
            return;
        }
        r.ax = 1;
        r.flags |= flag_carry;
    }
    far_ptr add_rom_entry(std::function<void(regs&)> fn); // one of the sim's own handlers
    far_ptr module_entry(interrupt_handler h);            // a program's C++ handler
    bool interrupts_enabled = true;

    // DOS kernel: one routine per service (AH of interrupt 21h). The kernel
    // files fill the table in install_dos_services.
    std::function<void(regs&)> dos_service[256];
    far_ptr dos_entry{}; // the kernel's own interrupt 21h address
    // The kernel's entry called straight, without its rom entry's wrapper:
    // nearly every call of a program reaches it.
    void (*dos_dispatch)(pc& p, regs& r) = nullptr;

    // Faults on demand.
    std::vector<fault> faults;
    // Counts the call of a service against the armed faults; returns the
    // fault that fires, or null.
    fault* fault_for(uint8_t service);
    // A write cut short by the fault that fired for the call in progress:
    // the bytes the write stores, or -1.
    int32_t pending_short_write = -1;

    // The write log of the description's write_log (null: none): one line
    // per change to a file or folder, see kernel/write_log.h.
    std::FILE* write_log = nullptr;
    uint64_t write_log_lines = 0; // lines written to it so far

    // The machine description and the kernel's state (drives, open files).
    machine_desc machine;
    dos_state dos;

    // Processes: the one running now (the current PSP) and resident ones.
    process* current = nullptr;
    std::vector<std::unique_ptr<process>> residents;
    std::map<uint16_t, uint16_t> memory_blocks; // allocated conventional memory: segment -> paragraphs
    bool run_ending = false;                    // the top-level run is being ended: every program exits in turn
    uint8_t run_end_code = 0;                   // exit code of an ended run

    // Console: where standard output goes, and what to do when the keyboard
    // buffer is empty and a program needs a key.
    std::function<void(const char* text, size_t n)> console_out;
    std::function<key_wait_result()> on_key_wait;

    // The BIOS keyboard buffer in the BIOS data area.
    bool key_waiting();
    bool push_key(uint8_t ascii, uint8_t scan); // false when the buffer is full
    uint16_t pop_key();                         // scan << 8 | ascii; call only when key_waiting()
    // Waits for a key: asks on_key_wait while the buffer is empty; at the end
    // of input the whole run ends (see end_run).
    uint16_t wait_key();
    // Whether a key waits or on_key_wait brings one; false at the end of input.
    bool key_coming();

    // Ends the whole top-level run (all nested programs) with exit code code:
    // used at the end of keyboard input. The current program exits now and
    // each program above it exits as soon as its load and execute returns.
    [[noreturn]] void end_run(uint8_t code);
    uint8_t pending_scan = 0;      // second read of an extended key (DOS character input)
    bool echo_input = false;       // console line input echoes typed characters (a terminal)
    bool input_redirected = false; // standard input is a file of keys (it has an end), not the keyboard
    uint32_t heap_limit = 0;       // bytes a program may hold through mem_alloc at once; 0: no limit

    // Devices: the BIOS tick counter lives in the BIOS data area (0040:006C).
    uint32_t bios_ticks();
    uint64_t delay_steps = 0;                         // busy-wait iterations since start
    std::vector<std::function<void()>> on_delay_tick; // hooks for a virtual tick

    // Ports: a table of handlers by port number (installed by the devices).
    std::function<uint8_t(uint16_t)> port_read;
    std::function<void(uint16_t, uint8_t)> port_write;

    // ---- devices: timer, speaker, screen (bios/timer.cpp, bios/ports.cpp, bios/video.cpp) ----
    // Virtual time runs in delay-loop steps, steps_per_tick of them a tick.
    uint64_t ticks_delivered = 0; // timer interrupts raised through vector 08h
    uint32_t steps_into_tick = 0; // delay steps since the last tick
    // Timer channel 2 (ports 42h, 43h) and the speaker gate (port 61h).
    struct speaker_sound {
        uint32_t divisor = 0;                // channel 2 count while it sounded (0 stands for 65536)
        uint32_t from_tick = 0, to_tick = 0; // BIOS tick count at on and off
        uint64_t from_time = 0, to_time = 0; // virtual time in delay steps at on and off
        bool sounding = true;                // not yet switched off
    };
    std::vector<speaker_sound> speaker; // every sound since the PC started
    bool pit2_high_next = false;        // the next byte to port 42h is the count's high byte
    uint8_t pit2_low = 0;               // low byte waiting for its high byte
    uint16_t pit2_count = 0;            // the programmed count (0 = 65536)
    uint8_t port61 = 0;                 // bit 0 timer gate, bit 1 speaker data
    // ---- end of devices ----

private:
    std::unique_ptr<uint8_t[]> memory;
    std::vector<std::function<void(regs&)>> rom_entries;
    std::vector<interrupt_handler> module_entries;
};

// Installs the DOS kernel's services into p.dos_service (kernel/*.cpp).
void install_dos_services(pc& p);
// Installs the BIOS services and the BIOS data area (bios/*.cpp).
void install_bios(pc& p);

} // namespace sim
