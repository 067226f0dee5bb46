// The DOS kernel's interrupt 21h entry: faults on demand, then the service
// routine for AH.
#include "sim/kernel/kernel.h"

namespace sim {

static void unknown_service(regs& r)
{
    set_lo(&r.ax, 0);
    dos_fail(r, dos_err_invalid_function);
}

// Counts the call against the armed faults. True when the fault that fires
// fails the call (its error is in r); a short write leaves its byte count
// for the write service instead.
static bool fault_fails(pc& p, regs& r, uint8_t service)
{
    fault* f = p.fault_for(service);
    if (f == nullptr)
        return false;
    if (f->half_write) {
        p.pending_short_write = r.cx / 2;
    } else if (f->short_write >= 0) {
        p.pending_short_write = f->short_write;
    } else {
        dos_fail(r, f->error);
        return true;
    }
    return false;
}

static void dispatch(pc& p, regs& r)
{
    uint8_t service = reg_hi(r.ax);
    // Most runs arm no fault: the call then skips the walk.
    if (!p.faults.empty() && fault_fails(p, r, service))
        return;
    p.dos.volume.new_call();
    if (p.dos_service[service])
        p.dos_service[service](r);
    else
        unknown_service(r);
    p.pending_short_write = -1;
}

void install_dos_services(pc& p)
{
    install_console_services(p);
    install_process_services(p);
    install_file_services(p);
    install_dir_services(p);
    install_drive_services(p);
    install_time_services(p);
    install_netware_services(p);
    p.dos_entry = p.add_rom_entry([&p](regs& r) { dispatch(p, r); });
    p.set_vector(0x21, p.dos_entry);
}

} // namespace sim
