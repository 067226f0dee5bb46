// The files of the distribution: the nine product files in their copy order
// (also the order of the recovery diskettes) and the three boot files.
#pragma once

#include <stdint.h>

constexpr int16_t distribution_count = 9;
extern const char* const distribution_files[distribution_count];

constexpr int16_t boot_file_count = 3;
extern const char* const boot_files[boot_file_count];

// Runs the command line through the command interpreter (COMSPEC) as a child
// and waits for it; its result is not examined.
void run_command(const char* line);

// The recovery diskette procedure (stand-alone edition).
void make_recovery_diskette();
