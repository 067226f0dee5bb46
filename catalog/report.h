// The catalog's report of keyed-file engine errors: one ERROR line and exit
// code 5 for every nonzero code.
#pragma once

#include <stdint.h>

// A catalog failure that is not an engine code: every directory id is taken.
constexpr int16_t catalog_err_no_directory_id = -1;
// A catalog failure that is not an engine code: a file's header block does
// not have the catalog's layout (record or key lengths, member count).
constexpr int16_t catalog_err_damaged_layout = -2;
// A catalog failure that is not an engine code: a key index answered a key
// that does not lie after the one asked for (its keys are out of order).
constexpr int16_t catalog_err_keys_out_of_order = -3;

// 0 passes silently and returns 0; any other code prints its ERROR line
// (fail_program) and ends the program with exit code 5.
int16_t report_engine_error(int16_t code);

// The text and tail of the ERROR line for code (the tail of codes 16 and 17
// is the catalog path buffer).
void engine_error_message(int16_t code, const char** text, const char** tail);
