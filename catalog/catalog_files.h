// Where the catalog's files are and the files of an existing catalog: the
// installation directory that holds them, the path builder, opening an
// existing catalog to read its configuration record, and closing the engine
// files at the end.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "catalog/config_record.h"

// The installation directory, which holds the catalog: drive letter, ":",
// "\ZEM" (F:\ZEM). The installer sets it before it makes or opens a catalog.
constexpr size_t install_dir_size = 8;
extern char install_dir[install_dir_size];

// Size of the catalog path buffer.
constexpr size_t catalog_path_size = 128;

// install_dir followed by name ("\ASDB.PAC") in the one shared path buffer;
// every call overwrites the previous result. Returns the buffer.
char* catalog_path(const char* name);
// The shared buffer of catalog_path (the last path built).
extern char catalog_path_buffer[catalog_path_size];

// The configuration record read by open_existing_catalog.
extern uint8_t existing_config[config_record_size];
// Opens ASNX.PAC and ASDB.PAC permanently and reads the configuration
// record; false at the first failure (what was opened stays open).
bool open_existing_catalog();
// Closes the catalog's engine files (AVFC, AVFS, AVFH, AVFT, AVNX, AVPA, ASNX,
// ASDB.PAC, in this order), results ignored.
void close_catalog_files();
