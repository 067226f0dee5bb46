// Programs on the simulated PC: load and execute with a program segment
// prefix and an environment block, exit and terminate-and-stay-resident,
// program modules loaded afresh for every run. Host only.
#pragma once

#include <functional>
#include <string>

#include "platform/host/client.h"
#include "sim/machine/pc.h"

namespace sim {

// How a run ended.
enum class run_end {
    exited,    // the program (or the interpreter) exited; code holds its exit code
    resident,  // it stayed resident (31h)
    no_input,  // keyboard input ended while it waited (code 1)
    not_found, // no such program (error holds the DOS error)
};

struct run_result {
    run_end end = run_end::exited;
    uint8_t code = 0;
    int16_t error = 0;
};

// Makes another program module known to the sim (tests' probe programs):
// run by name, or by a program file whose first line names it.
void register_program(const std::string& name, const std::string& module, const std::string& entry,
                      const std::string& file, uint16_t paragraphs);

// The table that connects programs' platform layers to p.
const sim_backend_table* backend_table(pc& p);

// Runs a program of this system by name ("install", "install-standalone",
// "zemwatch") as a top-level run on p: a fresh copy of its module, a
// program segment prefix with the command tail, the machine's environment.
run_result run_program(pc& p, const std::string& name, const std::string& tail);

// Runs host code as a program on p (pcsim's small programs, tests): it gets
// a prefix and its own memory; a DOS exit inside fn ends it. This image's
// client is attached to p while it runs. fn must hold nothing that needs a
// destructor across a call that may exit.
run_result run_host_program(pc& p, const std::string& name, const std::string& tail, const std::function<void()>& fn);

// Makes host code the running program of p without a return point for its
// exit (a test body calling core code directly): a DOS exit then aborts with
// a message. end_host_process ends it and releases what it held.
process* begin_host_process(pc& p, const std::string& name);
void end_host_process(pc& p, process* proc);

// Load and execute (4B00h) of the file at host path with the DOS name
// dos_path: a program of this system, the command interpreter, or a program
// of the distribution that is not part of this system. Returns 0 or a DOS error.
int16_t exec_file(pc& p, const std::string& host_path, const std::string& dos_path, const std::string& tail,
                  far_ptr env_from_caller);

// The built-in command interpreter (command.cpp): runs one command line of
// a COMMAND.COM /C and returns its exit code.
uint8_t run_command_line(pc& p, const std::string& line);

// Called by the kernel when a process starts and when it ends (handles:
// kernel/handles.cpp), so open files are closed at exit.
void dos_process_started(pc& p, process& proc);
void dos_process_ended(pc& p, process& proc);

// Standard input from a file of keys from now on (PROG <KEYS.TXT): the
// keys are those on_key_wait brings, and their end is the end of the file
// (4400h reports a file, 4406h its end), not the end of the run. Applies to
// the running program and to every program started after it.
void redirect_input_to_keys(pc& p);

// Releases what resident programs hold (their modules and heaps) when the
// PC is switched off.
void release_residents(pc& p);

// Ends the current program (4Ch, 31h).
[[noreturn]] void exit_current(pc& p, uint8_t code, bool resident, uint16_t keep_paragraphs);

// A program file's first line "VELMORA-PROGRAM <name>" makes it a program of
// this system on the sim; "VELMORA-STANDIN" a program of the distribution that
// exits 0 at once.
constexpr const char* program_file_marker = "VELMORA-PROGRAM ";
constexpr const char* standin_file_marker = "VELMORA-STANDIN";

} // namespace sim
