// The table through which a program's platform layer reaches the simulated
// PC. A program module gets the table at its entry; host harnesses (pcsim's
// small programs, tests) attach their own copy of the client to it.
#pragma once

#include "platform/backend.h"

struct sim_backend_table {
    void* pc;        // the simulated PC
    uint8_t* memory; // its 1 MiB (and a bit) of memory
    uint32_t memory_size;
    void (*intr)(void* pc, uint8_t n, regs* r);
    void (*call_handler)(void* pc, far_ptr h, regs* r);
    far_ptr (*interrupt_entry)(void* pc, interrupt_handler h);
    uint8_t (*port_in)(void* pc, uint16_t port);
    void (*port_out)(void* pc, uint16_t port, uint8_t v);
    void* (*conventional_alloc)(void* pc, uint16_t n, far_ptr* where);
    uint16_t (*program_psp)(void* pc);
    void* (*mem_alloc)(void* pc, uint32_t n);
    void (*mem_free)(void* pc, void* p);
    void (*delay_step)(void* pc);
    void (*set_interrupts)(void* pc, bool on);
};

// Connects this image's platform layer to a simulated PC.
void sim_client_attach(const sim_backend_table* t);

// The entry point every program module exports: runs the program named
// entry (a module may hold several, such as both editions of the
// installer) and returns its exit code when it returns without exiting.
typedef int (*sim_program_entry)(const sim_backend_table* t, const char* entry);
#define SIM_PROGRAM_ENTRY_SYMBOL "velmora_program_entry"
