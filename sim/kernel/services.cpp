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

// The service routine for AH.
static void run_service(pc& p, regs& r, uint8_t service)
{
    if (p.dos_service[service])
        p.dos_service[service](r);
    else
        unknown_service(r);
}

// A call with faults armed, within a call that has a short write pending,
// or with the listing cache to start afresh: it counts against the faults
// first, and a short write holds until its service returns. (Out of line:
// the other calls then go to their service with no frame of their own.)
[[gnu::noinline]] static void dispatch_in_full(pc& p, regs& r, uint8_t service)
{
    if (!p.faults.empty() && fault_fails(p, r, service))
        return;
    p.dos.volume.new_call();
    run_service(p, r, service);
    p.pending_short_write = -1;
}

// Most calls find no fault armed, no short write pending and the listing
// cache within its limit: they go straight to their service.
static void dispatch(pc& p, regs& r)
{
    uint8_t service = reg_hi(r.ax);
    if (!p.faults.empty() || p.pending_short_write >= 0 || p.dos.volume.starts_afresh())
        return dispatch_in_full(p, r, service);
    p.dos.volume.new_call();
    run_service(p, r, service);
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
    p.dos_dispatch = dispatch;
    p.set_vector(0x21, p.dos_entry);
}

} // namespace sim
