// The pac tool's subcommands: each is one function in a file of its own,
// registered in the table in main.cpp.
#pragma once

namespace pac {

// A subcommand gets its own arguments (argv[0] is its name) and returns the
// exit code of pac.
typedef int (*subcommand_fn)(int argc, char** argv);

struct subcommand {
    const char* name;  // word after "pac"
    subcommand_fn run; // the subcommand
    const char* usage; // one line of usage
};

int check_command(int argc, char** argv);
int dump_command(int argc, char** argv);
int shell_command(int argc, char** argv);
int show_command(int argc, char** argv);
int rule_command(int argc, char** argv);

} // namespace pac
