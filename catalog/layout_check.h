// The check of an open catalog's header blocks against the catalog layout:
// record lengths, key lengths, duplicates and member counts.
#pragma once

#include <stdint.h>

// Whether the open catalog file with engine number number (a data file or
// an index host) has the types, record length, key lengths, duplicates and
// member count the catalog creates it with.
bool catalog_file_matches(int16_t number);

// Ends the program with the catalog's integrity ERROR and exit code 5 unless
// every file of numbers matches its layout.
void require_catalog_layout(const int16_t* numbers, uint16_t count);
// The same for all eight files of the set.
void require_whole_catalog_layout();
