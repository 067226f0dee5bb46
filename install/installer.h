// The installer's main flow: the installation dialogue from the banner to the
// advice for the login script.
#pragma once

#include <stdint.h>

#include "install/edition.h"

// The number of characters (1 to 12) of an acceptable archive ID, or 0 when
// the text is not acceptable.
int16_t validate_archive_id(const char* text);

// Runs the installation; returns the exit code (or ends the program).
int16_t install_main();
