// The Archive Catalog's file set, index members and record layouts: the
// numbers and offsets every catalog reader and writer shares.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Engine file numbers of the catalog. An index file's members follow its
// own number: member k of ASNX.PAC is 7 + k, member k of AVNX.PAC 17 + k.
constexpr int16_t file_asdb = 1;  // ASDB.PAC: configuration record, volume record (variable-length)
constexpr int16_t file_avpa = 2;  // AVPA.PAC: directory records (variable-length)
constexpr int16_t file_avfc = 3;  // AVFC.PAC: criteria rules (fixed, 36 bytes)
constexpr int16_t file_avfh = 4;  // AVFH.PAC: created empty (fixed, 16 bytes)
constexpr int16_t file_avfs = 5;  // AVFS.PAC: created empty (fixed, 28 bytes)
constexpr int16_t file_avft = 6;  // AVFT.PAC: created empty (fixed, 44 bytes)
constexpr int16_t file_asnx = 7;  // ASNX.PAC: index, host key 7, members 8..14
constexpr int16_t file_avnx = 17; // AVNX.PAC: index, host key 17, members 18..21

// Key numbers (the member's engine file number).
constexpr int16_t key_volume_kind_word = 7; // volume record word at offset 4
constexpr int16_t key_volume_word = 8;      // volume record word at offset 2
constexpr int16_t key_directory_id = 17;    // directory id -> directory record
constexpr int16_t key_directory_leaf = 18;  // parent id, leaf name field, own id -> directory record
constexpr int16_t key_criteria = 19;        // directory id, name or zeros, specificity, position -> rule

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
    int16_t number;                 // engine file number
    const char* name;               // "\ASDB.PAC", appended to the installation directory
    bool index;                     // index file (members follow) or data file
    uint16_t length;                // record length, or the host key length of an index
    uint16_t mode;                  // 2 or 6
    const catalog_member* members;  // members 1.. of an index file, in creation order
    uint16_t member_count;          // entries of members
};

// The eight files, in the order create_catalog makes them.
extern const catalog_file catalog_files[];
constexpr uint16_t catalog_file_count = 8;

// The catalog's name for an engine file number ("ASDB.PAC"), or null.
const char* catalog_file_name(int16_t number);

// Configuration record, first record of ASDB.PAC (272 bytes, little-endian):
//   0 word  1                 2 word format_version (2)   4 word record_marker (0xBAD0)
//   6 word  0                 8 word 1008                10 byte 2   11 byte 1
//  12 byte  0                13 byte 'y'                 14 word 0
//  16 word  sched_start_min  18 word sched_end_min       20 word sched_interval_min
//  22 word  idle_threshold_sec                            24 word touch_rate_sec
//  26 byte  sched_days       27 40 bytes sched_command   67 40 bytes log_path
// 107 byte 1  108 byte 7  109 byte 'e'  110 byte 'y'/'n' (network edition)  111 byte 0
// 114 word 1   128 word upper half of created_time   142 word 3
// 182 long created_time (seconds since 1970-01-01 00:00 UTC)   196 word 55
// 222 23 bytes archive_id (upper case, NUL-terminated, zero-filled)
// 245..251 bytes 'y' 'n' 'p' 'n' 'y' 'n' 'n'
// Every byte not listed is zero.
constexpr uint16_t config_record_size = 272;
constexpr int32_t config_record_position = 518; // where the engine puts the first record of ASDB.PAC
constexpr uint16_t config_format_version = 2;
constexpr uint16_t config_record_marker_value = 0xBAD0;
constexpr uint16_t cfg_format_version = 2;
constexpr uint16_t cfg_record_marker = 4;
constexpr uint16_t cfg_sched_start_min = 16;
constexpr uint16_t cfg_sched_end_min = 18;
constexpr uint16_t cfg_sched_interval_min = 20;
constexpr uint16_t cfg_idle_threshold_sec = 22;
constexpr uint16_t cfg_touch_rate_sec = 24;
constexpr uint16_t cfg_sched_days = 26;
constexpr uint16_t cfg_sched_command = 27;
constexpr uint16_t cfg_sched_command_size = 40;
constexpr uint16_t cfg_log_path = 67;
constexpr uint16_t cfg_log_path_size = 40;
constexpr uint16_t cfg_network_edition = 110;
constexpr uint16_t cfg_created_time_high = 128;
constexpr uint16_t cfg_created_time = 182;
constexpr uint16_t cfg_archive_id = 222;
constexpr uint16_t cfg_archive_id_size = 23;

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

// Little-endian field access on record buffers.
namespace catalog {
inline void put_le16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v)
{
    put_le16(p, static_cast<uint16_t>(v));
    put_le16(p + 2, static_cast<uint16_t>(v >> 16));
}
inline uint16_t get_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get_le32(const uint8_t* p)
{
    return static_cast<uint32_t>(get_le16(p)) | (static_cast<uint32_t>(get_le16(p + 2)) << 16);
}
// A record position stored most significant byte first (the end of key 19).
inline uint32_t get_be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
} // namespace catalog
