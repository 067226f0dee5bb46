// The pac tool's subcommands: each is one function in a file of its own,
// registered in the table in main.cpp with its usage.
#pragma once

#include <string>

namespace pac {

// A subcommand gets its own arguments (argv[0] is its name) and returns the
// exit code of pac. -h and --help never reach it: main.cpp answers them.
typedef int (*subcommand_fn)(int argc, char** argv);

struct subcommand {
    const char* name;     // word after "pac"
    subcommand_fn run;    // the subcommand
    const char* synopsis; // its command line, one line
    const char* help;     // what it does, its arguments and options, its exit codes
};

// pac itself: the subcommand argv[1] with the rest (commands.cpp).
int run_pac(int argc, char** argv);

// A wrong command line of subcommand name: "pac NAME: why", then the
// subcommand's usage, on standard error. Returns 2, the exit code.
int usage_error(const char* name, const std::string& why);

int check_command(int argc, char** argv);
int dump_command(int argc, char** argv);
int stat_command(int argc, char** argv);
int shell_command(int argc, char** argv);
int show_command(int argc, char** argv);
int rule_command(int argc, char** argv);
int touched_command(int argc, char** argv);
int error_command(int argc, char** argv);

} // namespace pac
