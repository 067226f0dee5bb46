// The program's transfer area: memory DOS can address, through which the
// service wrappers pass names and data that live in ordinary program memory.
#pragma once

#include "platform/backend.h"

// Size of the transfer area; a program may set it before its first DOS call
// (the monitor keeps a small one). Data larger than it moves in pieces.
extern uint16_t xfer_size;
// The largest area a backend gives: on DOS every object has a far address
// and data go to DOS directly, so names, the exec block and console lines
// are all that pass through it (they fit in 1 KiB, see xfer_data_offset);
// the host passes data in pieces of the area's size.
constexpr uint16_t xfer_size_limit = __STDC_HOSTED__ ? 0xFFFF : 0x400;

// Whether data that DOS cannot address directly can be there at all: on
// DOS every object has a far address (far_of never fails), so the wrappers
// carry no code that moves data through the area in pieces.
constexpr bool xfer_moves_data = __STDC_HOSTED__;

struct xfer_area {
    uint8_t* host; // where the program reads and writes it
    far_ptr at;    // where DOS sees it
    uint16_t size; // usable bytes
};

// The transfer area, allocated on first use; host is 0 when none could be
// had, and the wrappers then fail with DOS error 8 (insufficient memory).
xfer_area* xfer();

// Forgets the area, for a host harness that runs several programs in one
// image (each run must allocate its own).
void xfer_reset();

// Puts text (NUL-terminated, at most 255 characters kept) at offset off of the
// area and returns its far address (0000:0000 without an area).
far_ptr xfer_text(const char* text, uint16_t off);

// Offset in the area where data transfers start (names use the part before).
constexpr uint16_t xfer_data_offset = 0x200;
