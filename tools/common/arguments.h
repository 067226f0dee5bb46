// The command line of a host program, one way for all of them: -h or --help
// prints the usage on standard output and ends with exit code 0; a usage
// error prints what is wrong and the usage on standard error and ends with
// exit code 2.
#pragma once

#include <string>

namespace tools {

// The exit code of a wrong command line.
constexpr int exit_usage = 2;

// True when one of the arguments before a "--" is -h or --help.
bool help_asked(int argc, char** argv);
// The first argument before a "--" that looks like an option ("-" and at
// least one more character), or null: for programs that take none.
const char* first_option(int argc, char** argv);

// Prints usage (a text ending in a newline) on standard output; returns 0.
int answer_help(const char* usage);
// Prints "PROGRAM: WHY" (when why is not empty) and usage on standard error;
// returns exit_usage.
int usage_error(const char* program, const std::string& why, const char* usage);

} // namespace tools
