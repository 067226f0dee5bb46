// DOS process services: vectors 25h 35h, load and execute 4Bh, exit 4Ch,
// stay resident 31h, exit code 4Dh, prefix 50h 51h 62h, memory 48h 49h 4Ah.
#include <string>

#include "sim/kernel/kernel.h"
#include "sim/machine/process.h"

namespace sim {

static void set_vector(pc& p, regs& r) { p.set_vector(reg_lo(r.ax), far_ptr{r.dx, r.ds}); } // 25h

static void get_vector(pc& p, regs& r) // 35h
{
    far_ptr v = p.vector(reg_lo(r.ax));
    r.bx = v.off;
    r.es = v.seg;
}

// Reads the 4B00h parameter block and runs the program; the strings live
// only in this routine so that nothing is left behind when a run ends.
static int16_t exec_from_block(pc& p, regs& r)
{
    std::string name = p.peek_text({r.dx, r.ds}, 128);
    far_ptr block{r.bx, r.es};
    far_ptr env{0, p.peek16(block)};
    far_ptr tail_at{p.peek16(far_add(block, 2)), p.peek16(far_add(block, 4))};
    uint8_t n = std::min<uint8_t>(p.peek8(tail_at), 126);
    std::string tail;
    for (uint8_t i = 0; i < n; i++)
        tail.push_back(static_cast<char>(p.peek8(far_add(tail_at, static_cast<uint16_t>(1 + i)))));
    std::string dos_path, host_path;
    int16_t err = resolve_path(p, name, &dos_path, &host_path);
    if (err)
        return err;
    bool interpreter = dos_path.substr(dos_path.find_last_of('\\') + 1) == "COMMAND.COM";
    if (!interpreter && !host_file_exists(p, host_path))
        return dos_err_file_not_found;
    return exec_file(p, host_path, dos_path, tail, env);
}

static void exec(pc& p, regs& r) // 4Bh
{
    if (reg_lo(r.ax) != 0) {
        dos_fail(r, dos_err_invalid_function);
        return;
    }
    int16_t err = exec_from_block(p, r);
    if (p.run_ending)
        exit_current(p, p.run_end_code, false, 0);
    if (err)
        dos_fail(r, err);
    else
        dos_ok(r);
}

static void exit_code(pc& p, regs& r) // 4Dh
{
    r.ax = make_word(p.dos.last_exit_type, p.dos.last_exit_code);
}

static void resize_block(pc& p, regs& r) // 4Ah
{
    uint16_t seg = r.es;
    auto it = p.memory_blocks.find(seg);
    if (it == p.memory_blocks.end()) {
        dos_fail(r, 9);
        return;
    }
    auto next = std::next(it);
    uint32_t limit = next == p.memory_blocks.end() ? top_of_memory_segment : next->first;
    if (static_cast<uint32_t>(seg) + r.bx > limit) {
        r.bx = static_cast<uint16_t>(limit - seg);
        dos_fail(r, dos_err_insufficient_memory);
        return;
    }
    it->second = r.bx;
    dos_ok(r);
}

void install_process_services(pc& p)
{
    p.dos_service[0x25] = [&p](regs& r) { set_vector(p, r); };
    p.dos_service[0x35] = [&p](regs& r) { get_vector(p, r); };
    p.dos_service[0x4B] = [&p](regs& r) { exec(p, r); };
    p.dos_service[0x4C] = [&p](regs& r) { exit_current(p, reg_lo(r.ax), false, 0); };
    p.dos_service[0x31] = [&p](regs& r) { exit_current(p, reg_lo(r.ax), true, r.dx); };
    p.dos_service[0x4D] = [&p](regs& r) { exit_code(p, r); };
    p.dos_service[0x62] = [&p](regs& r) { r.bx = p.current ? p.current->psp : 0; };
    p.dos_service[0x51] = p.dos_service[0x62];
    p.dos_service[0x4A] = [&p](regs& r) { resize_block(p, r); };
}

} // namespace sim
