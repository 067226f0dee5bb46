// The Archive Catalog's file set, index members and record layouts: the
// numbers and offsets every catalog reader and writer shares.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "catalog/config_record.h"
#include "catalog/file_numbers.h"
#include "platform/bytes.h"

// Creation parameters shared by every catalog file.
constexpr uint16_t catalog_extension_size = 1048; // extension size of every file
constexpr uint16_t catalog_mode_fixed = 2;        // fixed-length data files and index files
constexpr uint16_t catalog_mode_variable = 6;     // variable-length data files
constexpr uint16_t catalog_variable_length = 2;   // record length passed for variable-length files
constexpr int16_t catalog_index_members = 9;      // members declared by both index files

// One member of an index file as the catalog creates it.
struct catalog_member {
    int16_t member;      // member number (0 = host)
    uint16_t key_length; // bytes of the key
    uint8_t duplicates;  // 1 when duplicates are allowed
};

// One file of the set, in the order of creation.
struct catalog_file {
    int16_t number;                // engine file number
    const char* name;              // "\ASDB.PAC", appended to the installation directory
    bool index;                    // index file (members follow) or data file
    uint16_t length;               // record length, or the host key length of an index
    uint16_t mode;                 // 2 or 6
    const catalog_member* members; // members 1.. of an index file, in creation order
    uint16_t member_count;         // entries of members
};

// The eight files, in the order create_catalog makes them.
extern const catalog_file catalog_files[];
constexpr uint16_t catalog_file_count = 8;

// The catalog's name for an engine file number ("ASDB.PAC"), or null.
const char* catalog_file_name(int16_t number);

// Volume record, second record of ASDB.PAC (78 bytes):
//   0 word volume_kind (20 NetWare drive, else 2)   2 word 1 (key 8)   4 word 1 (key 7)
//   6 byte drive letter   7 9 bytes archive_id   16 13 bytes volume label
//  29 49 bytes server_name (empty off NetWare)
constexpr uint16_t volume_record_size = 78;
constexpr uint16_t vol_kind = 0;
constexpr uint16_t vol_key8_word = 2;
constexpr uint16_t vol_key7_word = 4;
constexpr uint16_t vol_drive_letter = 6;
constexpr uint16_t vol_archive_id = 7;
constexpr uint16_t vol_archive_id_size = 9;
constexpr uint16_t vol_label = 16;
constexpr uint16_t vol_label_size = 13;
constexpr uint16_t vol_server_name = 29;
constexpr uint16_t vol_server_name_size = 49;
constexpr uint16_t volume_kind_netware = 20;
constexpr uint16_t volume_kind_dos = 2;

// Directory record in AVPA.PAC (path length + 3 bytes, at most 130):
//   0 byte flags (bit 0 clear in a new record; written as 0)   1 byte 0
//   2 path, NUL-terminated ("\" for the root, \ZEM\SUB, or a volume path)
constexpr uint16_t directory_path_max = 127;
constexpr uint16_t directory_record_max = 130;
constexpr uint16_t dir_flags = 0;
constexpr uint16_t dir_path = 2;

// Criteria rule in AVFC.PAC (36 bytes):
//   0 word directory id   2 12-byte name field (name or pattern)
//  14 word specificity (0 for a name rule)
//  16 long duration_1   20 long duration_2   24 long duration_3   28 long 0   32 long 0
constexpr uint16_t rule_record_size = 36;
constexpr uint16_t rule_directory = 0;
constexpr uint16_t rule_name = 2;
constexpr uint16_t rule_specificity = 14;
constexpr uint16_t rule_duration_1 = 16;
constexpr uint16_t rule_duration_2 = 20;
constexpr uint16_t rule_duration_3 = 24;

// Keys, byte images of the fields in stored byte order:
//   key 17 (2): directory id
//   key 18 (16): 0 parent id, 2 leaf name field, 14 own id
//   key 19 (20): 0 directory id, 2 name field or 12 zeros, 14 specificity,
//                16 record position (most significant byte first, set by the engine)
constexpr uint16_t key17_length = 2;
constexpr uint16_t key18_length = 16;
constexpr uint16_t key19_length = 20;
constexpr uint16_t key19_prefix = 14; // bytes shared by the pattern rules of one directory

// Rule duration markers (never compared by this system).
constexpr int32_t duration_marker_fd = 0x7FFFFFFD;
constexpr int32_t duration_marker_ff = 0x7FFFFFFF;
constexpr int32_t duration_marker_none = -1;

// 12-byte name fields.
constexpr uint16_t name12_size = 12;
// Copies text into field: bytes up to and including the terminator, at most
// 12, the rest zero (a text of 12 or more characters fills the field without
// a terminator). Returns text.
const char* copy_name12(const char* text, uint8_t* field);
// Copies the name out of field into out (13 bytes) until a NUL has been
// copied or 12 bytes have been, always terminated; with out null, into the
// module's one static 13-byte buffer. Returns the buffer written.
char* extract_name12(const uint8_t* field, char* out);
