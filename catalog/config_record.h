// The configuration record, first record of ASDB.PAC: constants only, shared
// by the catalog that writes it, the installer that reads it back and the
// monitor that reads it straight from the file.
#pragma once

#include <stdint.h>

// 272 bytes at byte 518 of ASDB.PAC, words little-endian:
//   0 word  1                 2 word format_version (2)   4 word record_marker (0xBAD0)
//   6 word  0                 8 word 1008                10 byte 2   11 byte 1
//  12 byte  0                13 byte 'y'                 14 word 0
//  16 word  sched_start_min     daily window start, minutes after midnight (signed)
//  18 word  sched_end_min       daily window end (signed)
//  20 word  sched_interval_min  slot length in minutes; 0 = never types (signed)
//  22 word  idle_threshold_sec  idle seconds required before typing (signed)
//  24 word  touch_rate_sec      seconds between touch-file writes (signed)
//  26 byte  sched_days          bit 7 set: day mask (Sunday 40h .. Saturday 01h); clear: a day number
//  27 40 bytes sched_command    command line to type, NUL-terminated
//  67 40 bytes log_path
// 107 byte 1  108 byte 7  109 byte 'e'  110 byte 'y'/'n' (network edition)  111 byte 0
// 114 word 1   128 word upper half of created_time   142 word 3
// 182 long created_time (seconds since 1970-01-01 00:00 UTC)   196 word 55
// 222 23 bytes archive_id (upper case, NUL-terminated, zero-filled)
// 245..251 bytes 'y' 'n' 'p' 'n' 'y' 'n' 'n'
// Every byte not listed is zero.
constexpr uint16_t config_record_size = 272;
// The engine's header block at byte 0 of ASDB.PAC, as far as the monitor
// tests it before it takes the record: words at offsets 0 (format id),
// 2 (node size, which puts the first record at 518) and 10 (file type,
// variable-length).
constexpr uint16_t asdb_header_size = 64;
constexpr uint16_t asdb_header_format_id = 0;
constexpr uint16_t asdb_header_node_size = 2;
constexpr uint16_t asdb_header_file_type = 10;
constexpr uint16_t asdb_format_id = 97;
constexpr uint16_t asdb_node_size = 512;
constexpr uint16_t asdb_file_type = 2;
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
