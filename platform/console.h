// Text output for the programs' dialogues: texts and formatted lines to
// standard output, and the ERROR line that ends a program.
#pragma once

#include <stdint.h>

// Prints a text to standard output, unchanged; and formatted output (one
// line of at most 511 characters).
void put_text(const char* text);
void put_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints "ERROR: <text><tail>\n" (a null text or tail prints nothing) and
// ends the program with the exit code.
[[noreturn]] void fail_program(const char* text, const char* tail, uint8_t code);
