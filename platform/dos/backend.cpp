// The real-mode backend of platform/backend.h: far memory through FS, ports,
// the interrupt flag, the program's segments, the hooks' entry slots.
#include "platform/backend.h"
#include "platform/dos/hook_frame.h"
#include "platform/pass_filter.h"

extern "C" {
// Set by the start-up code (start.asm) before .bss is cleared: in .data.
uint16_t dos_psp __attribute__((section(".data"))) = 0;
uint32_t dos_stack_top __attribute__((section(".data"))) = 0;
// Where a hook stub puts its frame when it has to leave a foreign stack:
// below the lowest frame of this program that is live (intr lowers it
// around every interrupt it raises and restores it after). After the
// installing run of a resident program stayed resident it is just below that
// run's last call, as the hooks' stack should be.
uint32_t resident_sp __attribute__((section(".data"))) = 0;
// The C++ hook of each entry stub.
interrupt_handler hook_handlers[hook_slot_count];
// The pass filter of each entry stub (0: every call reaches the handler).
pass_filter* hook_filters[hook_slot_count];
extern const uint16_t hook_entry_offsets[hook_slot_count];
// Per stub, a word in the code segment: nonzero when the stub has a filter
// (read before the stub has a data segment to read from).
extern const uint16_t hook_filtered_offsets[hook_slot_count];
}

static uint16_t data_segment()
{
    uint16_t s;
    asm volatile("movw %%ds, %0" : "=r"(s));
    return s;
}

static uint16_t code_segment()
{
    uint16_t s;
    asm volatile("movw %%cs, %0" : "=r"(s));
    return s;
}

static inline void load_fs(uint16_t seg) { asm volatile("movw %0, %%fs" : : "r"(seg) : "memory"); }

static inline uint8_t fs_byte(uint16_t off)
{
    uint8_t v;
    asm volatile("movb %%fs:(%k1), %0" : "=q"(v) : "r"(static_cast<uint32_t>(off)) : "memory");
    return v;
}

static inline void set_fs_byte(uint16_t off, uint8_t v)
{
    asm volatile("movb %0, %%fs:(%k1)" : : "q"(v), "r"(static_cast<uint32_t>(off)) : "memory");
}

// Byte by byte, the offset wrapping at 64 KiB as the segment's does: an
// access never reaches beyond the segment it names.
uint8_t far_peek8(far_ptr p)
{
    load_fs(p.seg);
    return fs_byte(p.off);
}

uint16_t far_peek16(far_ptr p)
{
    load_fs(p.seg);
    return static_cast<uint16_t>(fs_byte(p.off) | (fs_byte(static_cast<uint16_t>(p.off + 1)) << 8));
}

void far_poke8(far_ptr p, uint8_t v)
{
    load_fs(p.seg);
    set_fs_byte(p.off, v);
}

void far_poke16(far_ptr p, uint16_t v)
{
    load_fs(p.seg);
    set_fs_byte(p.off, static_cast<uint8_t>(v & 0xFF));
    set_fs_byte(static_cast<uint16_t>(p.off + 1), static_cast<uint8_t>(v >> 8));
}

// One string move with the far segment in DS (or ES) for its length, in
// double words when the range does not wrap (a 386 faults on an access that
// crosses the segment's end), else in bytes, the 16-bit SI (or DI) wrapping
// at 64 KiB as the segment's offsets do. An interrupt on the way keeps DS
// and ES as it found them.
void far_read(far_ptr src, void* dst, uint16_t n)
{
    uint16_t d = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(dst));
    uint16_t s = src.off;
    uint16_t words = static_cast<uint32_t>(s) + n <= 0x10000 ? static_cast<uint16_t>(n >> 2) : 0;
    uint16_t bytes = static_cast<uint16_t>(n - words * 4);
    asm volatile("pushw %%ds\n\tmovw %w4, %%ds\n\trep movsl\n\tmovw %w3, %%cx\n\trep movsb\n\tpopw %%ds"
                 : "+S"(s), "+D"(d), "+c"(words)
                 : "r"(bytes), "r"(src.seg)
                 : "memory");
}

void far_write(far_ptr dst, const void* src, uint16_t n)
{
    uint16_t s = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(src));
    uint16_t d = dst.off;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb\n\tpopw %%es"
                 : "+S"(s), "+D"(d), "+c"(n)
                 : "r"(dst.seg)
                 : "memory");
}

uint8_t port_in(uint16_t port)
{
    uint8_t v;
    asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

void port_out(uint16_t port, uint8_t v) { asm volatile("outb %0, %1" : : "a"(v), "Nd"(port)); }

bool far_of(const void* p, far_ptr* out)
{
    uint32_t off = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    if (off > 0xFFFF)
        return false;
    *out = far_ptr{static_cast<uint16_t>(off), data_segment()};
    return true;
}

uint16_t program_psp() { return dos_psp; }

void disable_interrupts() { asm volatile("cli" : : : "memory"); }
void enable_interrupts() { asm volatile("sti" : : : "memory"); }

// The loop around it is the delay: the compiler must not remove it.
void delay_step() { asm volatile("" : : : "memory"); }

far_ptr interrupt_entry(interrupt_handler h)
{
    for (int i = 0; i < hook_slot_count; i++) {
        if (hook_handlers[i] == 0 || hook_handlers[i] == h) {
            hook_handlers[i] = h;
            hook_filters[i] = pass_filter_of(h);
            far_poke16(far_ptr{hook_filtered_offsets[i], code_segment()}, hook_filters[i] != 0 ? 1 : 0);
            return far_ptr{hook_entry_offsets[i], code_segment()};
        }
    }
    return far_ptr{0, 0};
}

// The stub jumps to h when the hook returns; a regs that is not a stub's
// frame (a copy) can only be passed on by a call.
void chain_handler(far_ptr h, regs* r)
{
    hook_frame* f = reinterpret_cast<hook_frame*>(r);
    if ((f->slot & 0xFF00) != hook_slot_mark || far_is_null(h)) {
        call_handler(h, r);
        return;
    }
    f->chain = h;
}
