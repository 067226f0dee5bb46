// NetWare workstation shell services over interrupt 21h.
#include "platform/netware.h"

static regs shell_call(uint16_t ax)
{
    regs r = {};
    r.ax = ax;
    intr(0x21, &r);
    return r;
}

uint8_t netware_primary_connection() // F005h
{
    regs r = shell_call(0xF005);
    // Without a shell DOS knows no function F0h: AL comes back 0 (or carry).
    return (r.flags & flag_carry) ? 0 : reg_lo(r.ax);
}

uint8_t netware_default_connection() // F002h
{
    regs r = shell_call(0xF002);
    return (r.flags & flag_carry) ? 0 : reg_lo(r.ax);
}

far_ptr netware_drive_connection_table() // EF02h: ES:SI
{
    regs r = shell_call(0xEF02);
    return far_ptr{r.si, r.es};
}

far_ptr netware_server_name_table() // EF04h: ES:SI
{
    regs r = shell_call(0xEF04);
    return far_ptr{r.si, r.es};
}

void netware_directory_handle(uint8_t drive, uint8_t* handle, uint8_t* status) // E900h
{
    regs r = {};
    r.ax = 0xE900;
    r.dx = drive;
    intr(0x21, &r);
    bool failed = (r.flags & flag_carry) != 0;
    *handle = failed ? 0 : reg_lo(r.ax);
    *status = failed ? 0 : reg_hi(r.ax);
}

uint8_t netware_directory_request(far_ptr request, far_ptr reply) // E2h
{
    regs r = {};
    r.ax = 0xE200;
    r.ds = request.seg;
    r.si = request.off;
    r.es = reply.seg;
    r.di = reply.off;
    intr(0x21, &r);
    return (r.flags & flag_carry) ? 0xFF : reg_lo(r.ax);
}
