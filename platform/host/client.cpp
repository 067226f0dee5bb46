// The platform backend of a program on the simulated PC: every call goes
// through the table of the PC the program runs on.
#include "platform/host/client.h"

static const sim_backend_table* table = nullptr;

void sim_client_attach(const sim_backend_table* t) { table = t; }

static uint8_t* far_byte(far_ptr p)
{
    uint32_t linear = ((static_cast<uint32_t>(p.seg) << 4) + p.off) % table->memory_size;
    return table->memory + linear;
}

void intr(uint8_t n, regs* r) { table->intr(table->pc, n, r); }
void call_handler(far_ptr h, regs* r) { table->call_handler(table->pc, h, r); }
// The simulated PC has no interrupt frames to leave: the handler is called.
void chain_handler(far_ptr h, regs* r) { call_handler(h, r); }
far_ptr interrupt_entry(interrupt_handler h) { return table->interrupt_entry(table->pc, h); }

uint8_t far_peek8(far_ptr p) { return *far_byte(p); }
uint16_t far_peek16(far_ptr p) { return static_cast<uint16_t>(*far_byte(p) | (*far_byte(far_add(p, 1)) << 8)); }
void far_poke8(far_ptr p, uint8_t v) { *far_byte(p) = v; }
void far_poke16(far_ptr p, uint16_t v)
{
    *far_byte(p) = static_cast<uint8_t>(v & 0xFF);
    *far_byte(far_add(p, 1)) = static_cast<uint8_t>(v >> 8);
}
void far_read(far_ptr src, void* dst, uint16_t n)
{
    uint8_t* d = static_cast<uint8_t*>(dst);
    for (uint16_t i = 0; i < n; i++)
        d[i] = *far_byte(far_add(src, i));
}
void far_write(far_ptr dst, const void* src, uint16_t n)
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    for (uint16_t i = 0; i < n; i++)
        *far_byte(far_add(dst, i)) = s[i];
}

uint8_t port_in(uint16_t port) { return table->port_in(table->pc, port); }
void port_out(uint16_t port, uint8_t v) { table->port_out(table->pc, port, v); }

bool far_of(const void* p, far_ptr* out)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    if (b < table->memory || b >= table->memory + 0x100000)
        return false;
    uint32_t linear = static_cast<uint32_t>(b - table->memory);
    out->seg = static_cast<uint16_t>(linear >> 4);
    out->off = static_cast<uint16_t>(linear & 15);
    return true;
}

void* conventional_alloc(uint16_t n, far_ptr* where) { return table->conventional_alloc(table->pc, n, where); }
uint16_t program_psp() { return table->program_psp(table->pc); }
void* mem_alloc(uint32_t n) { return table->mem_alloc(table->pc, n); }
void mem_free(void* p) { table->mem_free(table->pc, p); }
void delay_step() { table->delay_step(table->pc); }
void disable_interrupts() { table->set_interrupts(table->pc, false); }
void enable_interrupts() { table->set_interrupts(table->pc, true); }
