// Helpers for the DOS service wrappers: a register set for a call and the
// result convention (carry set: AX holds the DOS error code).
#pragma once

#include "platform/backend.h"

inline regs dos_regs(uint16_t ax)
{
    regs r = {};
    r.ax = ax;
    return r;
}

// Raises interrupt 21h; returns 0, or the DOS error code when carry is set.
inline int16_t dos_call(regs* r)
{
    intr(0x21, r);
    return (r->flags & flag_carry) ? static_cast<int16_t>(r->ax) : 0;
}

// Sets DS:DX to a far address.
inline void set_ds_dx(regs* r, far_ptr p)
{
    r->ds = p.seg;
    r->dx = p.off;
}
