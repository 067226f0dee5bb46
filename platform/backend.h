// The tiny backend under every platform service: software interrupts through
// the vector table, far memory, ports. DOS implements it with the real CPU,
// the host with the simulated PC (platform/host/client.cpp).
#pragma once

#include <stddef.h>
#include <stdint.h>

// A register set as an interrupt handler sees it. Byte registers are the
// halves of the word registers (see the accessors below).
struct regs {
    uint16_t ax, bx, cx, dx; // general registers
    uint16_t si, di, bp;     // index and base registers
    uint16_t ds, es;         // data and extra segment
    uint16_t flags;          // flags image (carry, zero, interrupt ...)
};
// The real-mode entry stubs push the caller's registers in exactly this order
// and hand C++ the address of that frame, so the size and every offset are
// fixed: change the struct only together with the stubs.
static_assert(sizeof(regs) == 20, "register frame is 20 bytes");
static_assert(offsetof(regs, ax) == 0 && offsetof(regs, bx) == 2 && offsetof(regs, cx) == 4 && offsetof(regs, dx) == 6,
              "general registers");
static_assert(offsetof(regs, si) == 8 && offsetof(regs, di) == 10 && offsetof(regs, bp) == 12, "index registers");
static_assert(offsetof(regs, ds) == 14 && offsetof(regs, es) == 16, "segment registers");
static_assert(offsetof(regs, flags) == 18, "flags image");

constexpr uint16_t flag_carry = 0x0001;     // CF: a DOS call failed
constexpr uint16_t flag_zero = 0x0040;      // ZF
constexpr uint16_t flag_interrupt = 0x0200; // IF

inline uint8_t reg_hi(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
inline uint8_t reg_lo(uint16_t r) { return static_cast<uint8_t>(r & 0xFF); }
inline void set_hi(uint16_t* r, uint8_t v) { *r = static_cast<uint16_t>((*r & 0x00FF) | (v << 8)); }
inline void set_lo(uint16_t* r, uint8_t v) { *r = static_cast<uint16_t>((*r & 0xFF00) | v); }
inline uint16_t make_word(uint8_t hi, uint8_t lo) { return static_cast<uint16_t>((hi << 8) | lo); }

// A real-mode address, stored offset first as in the vector table.
struct far_ptr {
    uint16_t off; // offset within the segment
    uint16_t seg; // segment (paragraph number)
};

inline bool far_is_null(far_ptr p) { return p.off == 0 && p.seg == 0; }
inline far_ptr far_add(far_ptr p, uint16_t n) { return far_ptr{static_cast<uint16_t>(p.off + n), p.seg}; }

// An interrupt handler written in C++: it takes the caller's registers and
// returns with the results in them (an interrupt return). To pass a call on
// it calls chain_handler as its last act (or, when it needs the results,
// calls the previous handler with call_handler).
typedef void (*interrupt_handler)(regs* r);

// The two routines of the real-mode backend written in assembly take their
// arguments on the stack, whatever the compiler passes in registers.
#if defined(__i386__)
#define BACKEND_STACK_ARGS __attribute__((regparm(0)))
#else
#define BACKEND_STACK_ARGS
#endif

// Raises software interrupt n with the register set; results come back in r.
BACKEND_STACK_ARGS void intr(uint8_t n, regs* r);

// Calls the interrupt handler at address h as an interrupt (flags pushed, far
// call), as a hook does to chain to the handler it replaced.
BACKEND_STACK_ARGS void call_handler(far_ptr h, regs* r);

// Passes the interrupt that reached a handler on to the handler at h by a
// jump: when the handler returns, its entry stub restores the registers from
// r (the regs the handler received) and jumps to h with the caller's
// interrupt frame and flags, so no frame of the hook stays live while h runs
// (a child program, a terminate call). The handler returns right after it.
// On the host it is a call, with the same effect on r.
void chain_handler(far_ptr h, regs* r);

// The address to store in a vector so that interrupts reach handler h.
far_ptr interrupt_entry(interrupt_handler h);

// Far memory: the vector table, the BIOS data area, another program's block.
uint8_t far_peek8(far_ptr p);
uint16_t far_peek16(far_ptr p);
void far_poke8(far_ptr p, uint8_t v);
void far_poke16(far_ptr p, uint16_t v);
void far_read(far_ptr src, void* dst, uint16_t n);
void far_write(far_ptr dst, const void* src, uint16_t n);

// Ports (timer channel 2 at 42h/43h, speaker gate at 61h).
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t v);

// The far address of a program object, when it lies in memory that DOS
// services can address directly (always on DOS; on the host only memory that
// conventional_alloc handed out). Returns false otherwise.
bool far_of(const void* p, far_ptr* out);

// Memory of the running program that DOS services and other programs can
// address: a block of n bytes (zero-filled) carved from the program's own
// memory; its far address goes to *where. Returns 0 when the program's
// block is exhausted. Stays as long as the program (or its resident copy).
void* conventional_alloc(uint16_t n, far_ptr* where);

// Segment of the running program's program segment prefix.
uint16_t program_psp();

// The program's heap (engine buffers, the copy buffer, the rule stack).
void* mem_alloc(uint32_t n);
void mem_free(void* p);

// One iteration of a busy-wait loop; on the host the simulated PC's clock
// runs on at a fixed virtual speed.
void delay_step();

// Interrupt flag (cli/sti).
void disable_interrupts();
void enable_interrupts();
