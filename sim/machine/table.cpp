// The backend table of a simulated PC: what a program's platform layer
// calls, answered by the PC and its current process.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "sim/bios/devices.h"
#include "sim/machine/process.h"

namespace sim {

static pc& the(void* p) { return *static_cast<pc*>(p); }

static void t_intr(void* p, uint8_t n, regs* r) { the(p).intr(n, *r); }
static void t_call(void* p, far_ptr h, regs* r) { the(p).call(h, *r); }
static far_ptr t_entry(void* p, interrupt_handler h) { return the(p).module_entry(h); }
static uint8_t t_port_in(void* p, uint16_t port) { return the(p).port_read ? the(p).port_read(port) : 0xFF; }
static void t_port_out(void* p, uint16_t port, uint8_t v)
{
    if (the(p).port_write)
        the(p).port_write(port, v);
}

static void* t_conventional(void* pp, uint16_t n, far_ptr* where)
{
    pc& p = the(pp);
    process* proc = p.current;
    if (proc == nullptr)
        return nullptr;
    uint32_t end = static_cast<uint32_t>(proc->block_end) << 4;
    uint32_t start = (proc->alloc_next + 15) & ~15u; // paragraph aligned: offset 0 of its own segment
    if (start + n > end)
        return nullptr;
    proc->alloc_next = start + n;
    where->seg = static_cast<uint16_t>(start >> 4);
    where->off = 0;
    std::memset(p.mem() + start, 0, n);
    return p.mem() + start;
}

static uint16_t t_psp(void* p) { return the(p).current ? the(p).current->psp : 0; }

static uint32_t heap_held(const process& proc)
{
    uint32_t sum = 0;
    for (uint32_t n : proc.heap_sizes)
        sum += n;
    return sum;
}

// Memory beyond the PC's heap limit is refused, as DOS refuses a block
// larger than what is free.
static void* t_alloc(void* pp, uint32_t n)
{
    pc& p = the(pp);
    if (p.current && p.heap_limit && heap_held(*p.current) + static_cast<uint64_t>(n) > p.heap_limit)
        return nullptr;
    void* b = std::malloc(n ? n : 1);
    if (b && p.current) {
        p.current->heap.push_back(b);
        p.current->heap_sizes.push_back(n);
    }
    return b;
}

static void t_free(void* pp, void* b)
{
    pc& p = the(pp);
    if (b == nullptr)
        return;
    if (p.current) {
        auto& heap = p.current->heap;
        for (size_t i = 0; i < heap.size(); i++)
            if (heap[i] == b) {
                heap.erase(heap.begin() + static_cast<long>(i));
                p.current->heap_sizes.erase(p.current->heap_sizes.begin() + static_cast<long>(i));
                break;
            }
    }
    std::free(b);
}

// One busy-wait iteration: the PC's virtual speed turns every steps_per_tick
// of them into a timer tick.
static void t_delay(void* pp)
{
    pc& p = the(pp);
    p.delay_steps++;
    if (++p.steps_into_tick < steps_per_tick)
        return;
    deliver_tick(p);
    for (auto& hook : p.on_delay_tick)
        hook();
}

static void t_interrupts(void* p, bool on) { the(p).interrupts_enabled = on; }

const sim_backend_table* backend_table(pc& p)
{
    static std::map<pc*, std::unique_ptr<sim_backend_table>> tables;
    auto& t = tables[&p];
    if (!t)
        t.reset(new sim_backend_table{});
    // A PC made later at the address of one that is gone gets the same table.
    *t = sim_backend_table{&p,         p.mem(),        memory_size, t_intr,  t_call, t_entry, t_port_in,
                           t_port_out, t_conventional, t_psp,       t_alloc, t_free, t_delay, t_interrupts};
    return t.get();
}

} // namespace sim
