// The frame an interrupt entry stub (interrupts.asm) builds on the resident
// stack before it calls a C++ hook: the regs the hook receives come first,
// so a hook's regs* is the frame's address. Pinned here and commented there.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/backend.h"
#include "platform/pass_filter.h"

struct __attribute__((packed)) hook_frame {
    regs r;                                     // the caller's registers; written back on return
    uint16_t fs, gs;                            // restored as they were
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp; // the 32-bit registers (upper halves kept)
    uint16_t slot;                              // hook_slot_mark + the stub's slot number
    uint32_t caller_esp;                        // the interrupted stack
    uint16_t caller_ss;
    uint16_t chain_flags; // scratch of the chained return
    far_ptr chain;        // 0000:0000, or the handler to jump to on return
};

constexpr uint16_t hook_slot_mark = 0x4B00;
constexpr int hook_slot_count = 4;

// struct regs itself is pinned in platform/backend.h.
static_assert(offsetof(hook_frame, fs) == 20 && offsetof(hook_frame, gs) == 22 && offsetof(hook_frame, eax) == 24 &&
                  offsetof(hook_frame, ebp) == 48 && offsetof(hook_frame, slot) == 52 &&
                  offsetof(hook_frame, caller_esp) == 54 && offsetof(hook_frame, caller_ss) == 58 &&
                  offsetof(hook_frame, chain_flags) == 60 && offsetof(hook_frame, chain) == 62 &&
                  sizeof(hook_frame) == 66,
              "the frame as interrupts.asm pushes it");

// struct pass_filter as the stubs read it: near pointers are 32 bits wide.
static_assert(offsetof(pass_filter, cleared) == 32 && offsetof(pass_filter, marked) == 36 &&
                  offsetof(pass_filter, previous) == 40 && sizeof(pass_filter) == 44,
              "the pass filter as interrupts.asm reads it");
