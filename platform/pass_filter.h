// A hook's pass filter: the calls its C++ handler looks at, by service
// (AH); the others its entry stub passes on by itself, after the two stores
// the handler makes on every call. Only the real-mode backend uses it; on
// the host every call reaches the handler, which does the same.
#pragma once

#include <stdint.h>

#include "platform/backend.h"

struct pass_filter {
    uint8_t examined[32]; // bit (AH & 7) of byte AH >> 3: the handler takes the call
    uint16_t* cleared;    // set to 0 on every call the stub passes on
    uint16_t* marked;     // set to 1 on every call the stub passes on
    far_ptr previous;     // where the stub passes them
};

// Gives handler h the filter f (0: none) for the entries made from now on;
// f stays in place for as long as h is hooked.
void set_pass_filter(interrupt_handler h, pass_filter* f);
pass_filter* pass_filter_of(interrupt_handler h);
