// The installer's main flow: the installation dialogue from the banner to the
// advice for the login script.
#pragma once

#include <stdint.h>

#include "install/edition.h"

// The number of characters (1 to 12) of an acceptable archive ID, or 0 when
// the text is not acceptable.
int16_t validate_archive_id(const char* text);

// Creates the complete catalog in the installation directory of drive (1 =
// A): the files and the configuration record for the edition, the volume
// record from the drive's label and NetWare state, the default rules and a
// directory record for every directory of the drive (catalog/catalog.h says
// how failures end the program). archive_id is turned into upper case in
// place. Returns 1.
int16_t create_catalog(char* archive_id, uint8_t drive);

// Runs the installation; returns the exit code (or ends the program).
int16_t install_main();
