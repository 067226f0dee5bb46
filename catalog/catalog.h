// The Archive Catalog: the keyed files of \ZEM, their creation, directory
// records, selection criteria and the report of engine errors.
#pragma once

#include <stdint.h>

#include "catalog/clock.h"
#include "catalog/criteria.h"
#include "catalog/directory.h"
#include "catalog/layout.h"
#include "catalog/layout_check.h"
#include "catalog/report.h"

// Creates the complete catalog in the installation directory of drive (1 =
// A): the eight files with their members, the configuration record at 518,
// the volume record, the volume path, the default rules and a directory
// record for every directory of the drive. archive_id (3 to 6 characters,
// validated) is turned into upper case in place. Returns 1; every failure
// ends the program (engine errors with exit code 5, a first record anywhere
// but 518 with exit code 1). The files stay open in the engine.
int16_t create_catalog(char* archive_id, uint8_t drive);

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
void build_volume_record(uint8_t* record, char drive_letter, const char* archive_id, const char* label,
                         bool netware, const char* server);
// The volume path (archive ID, ":", server, "\" when there is a server,
// label) into out (128 bytes).
void build_volume_path(char* out, const char* archive_id, const char* server, const char* label);
