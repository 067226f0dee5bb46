// The Archive Catalog: the keyed files of \ZEM, their creation, directory
// records, selection criteria and the report of engine errors. It calls the
// engine and the platform only.
#pragma once

#include <stdint.h>

#include "catalog/catalog_files.h"
#include "catalog/clock.h"
#include "catalog/criteria.h"
#include "catalog/directory.h"
#include "catalog/layout.h"
#include "catalog/layout_check.h"
#include "catalog/report.h"

// A new catalog in the installation directory is made in three steps, and
// every failure ends the program (engine errors with exit code 5, a first
// record anywhere but 518 with exit code 1); the files stay open in the
// engine. start_catalog creates the eight files with their members and the
// configuration record at 518 for archive_id (3 to 6 characters, validated),
// which it turns into upper case in place, and the edition (network or
// stand-alone). add_catalog_volume then writes the volume: the volume path
// of the drive letter, its label and, on NetWare, its server, the volume
// record and the default rules; register_directory (catalog/directory.h)
// then takes every directory of the drive, and finish_catalog ends the
// registration.
void start_catalog(char* archive_id, bool network);
void add_catalog_volume(char drive_letter, const char* archive_id, const char* label, bool netware, const char* server);
void finish_catalog();

// Creates the eight files of the set in the installation directory, each
// index with its members, in the order of catalog_files; failures end the
// program through report_engine_error.
void create_catalog_files();

// Builds the configuration record (272 bytes, zero-filled first) for an
// upper-case archive ID, the installation directory, the edition and the
// creation time.
void build_config_record(uint8_t* record, const char* archive_id, const char* directory, bool network,
                         uint32_t created_time);
// Builds the volume record (78 bytes) for the drive letter, archive ID,
// volume label and server name (empty off NetWare).
void build_volume_record(uint8_t* record, char drive_letter, const char* archive_id, const char* label, bool netware,
                         const char* server);
// The volume path (archive ID, ":", server, "\" when there is a server,
// label) into out (128 bytes).
void build_volume_path(char* out, const char* archive_id, const char* server, const char* label);
