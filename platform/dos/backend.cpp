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

// far_peek8, far_peek16, far_poke8, far_poke16 and far_read: far_memory.asm.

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
