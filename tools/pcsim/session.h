// A pcsim session: the simulated PCs of one machine description, the one
// the script talks to, and the table of script commands.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/machine/pc.h"
#include "tools/pcsim/runner.h"

namespace pcsim {

struct station {
    std::unique_ptr<sim::pc> pc;
    std::unique_ptr<program_runner> runner;
    bool output_at_line_start = true; // the program's output so far ends with a line end
    std::string typeahead;            // keys typed beyond what the keyboard buffer holds (ascii, scan pairs)
};

struct session {
    sim::machine_desc machine;
    std::map<int, std::unique_ptr<station>> stations;
    int current = 1;
    int line = 0;       // number of the script line being run
    int refused = 0;    // lines refused so far
    bool names = false; // DOS error codes shown with their meanings

    station& here(); // the current PC, made on first use
    sim::pc& pc() { return *here().pc; }
};

// A script command: its words after the name. It prints its own result.
typedef void (*command_fn)(session& s, const std::vector<std::string>& args);
struct command {
    const char* name;
    command_fn run;
    bool refused_while_waiting; // refused ("busy") while a program waits for a key
    const char* synopsis;       // the command with its arguments, as help shows it
    const char* what;           // what it does and prints, for help
};

void add_core_commands(std::vector<command>& table);  // core_commands.cpp
void add_watch_commands(std::vector<command>& table); // watch_commands.cpp

// Output helpers: every line pcsim prints goes through these so that the
// programs' output and pcsim's lines interleave in order.
void print_line(session& s, const std::string& line);
void print_error(session& s, const std::string& what); // "error: what"
// A script line that cannot be carried out as written (unknown command,
// malformed argument, busy PCs): "error: line N: what", counted.
void refuse(session& s, const std::string& what);
// A DOS error code as the result lines show it: "error N", and with names
// on, "error N (meaning)".
std::string dos_error(const session& s, int err);

// Runs a small program (host code) on the current PC through the runner.
void run_small_program(session& s, const std::string& name, const std::function<void()>& body);

// Moves typed-ahead keys into the keyboard buffer as far as it has room.
void feed_typeahead(station& st);

// Parses a decimal or 0x-hex number (no sign); false when malformed.
bool parse_number(const std::string& text, long* value);
// Parses hex digits (0x optional) up to max; false when malformed or larger.
bool parse_hex(const std::string& text, unsigned long max, unsigned long* value);
// Parses n decimal fields joined by separator ("12:05:00"), field i at most
// max[i]; false when malformed or a field is larger.
bool parse_decimal_fields(const std::string& text, char separator, const unsigned long* max, int n,
                          unsigned long* fields);
// Decodes \r, \e, \\ in a keys argument; false when malformed.
bool decode_keys(const std::string& text, std::string* keys);

} // namespace pcsim
