// The keyed-file engine's error codes and fatal numbers, in one place. Every
// public operation clears engine_error on entry and leaves its code there;
// fatal numbers end the program through engine_fatal.
#pragma once

#include <stdint.h>

// Error codes (engine_error and the results of the operations).
constexpr int16_t err_none = 0;
constexpr int16_t err_duplicate_key = 2;           // add_key: the key (with its position, for duplicates) exists
constexpr int16_t err_key_other_position = 3;      // delete_key: key present with another record position
constexpr int16_t err_key_not_found = 4;           // delete_key: key absent (also: member empty)
constexpr int16_t err_delete_value_duplicates = 5; // delete_key_value on a member with duplicates
constexpr int16_t err_out_of_memory = 10;          // init_engine: an allocation failed
constexpr int16_t err_bad_init_arguments = 11;     // init_engine: < 3 buffers, < 1 sector, negative file count
constexpr int16_t err_open_failed = 12;            // open_file: DOS open failed
constexpr int16_t err_bad_file_type = 13;          // open_file: file_type not 0, 1 or 2
constexpr int16_t err_not_closed_properly = 14;    // open_file: update_flag set
constexpr int16_t err_update_flag_c = 15;          // open_file: update_flag is 0x63
constexpr int16_t err_index_create_failed = 16;    // create_index_file: DOS create failed
constexpr int16_t err_data_create_failed = 17;     // create_data_file: DOS create failed
constexpr int16_t err_index_exists = 18;           // create_index_file: the file already exists
constexpr int16_t err_data_exists = 19;            // create_data_file: the file already exists
constexpr int16_t err_node_too_small = 20;         // create: fewer than 3 entries fit a non-leaf node
constexpr int16_t err_record_too_short = 21;       // create_data_file (fixed): record length below 5
constexpr int16_t err_bad_file_number = 22;        // file number (or last member number) outside the table
constexpr int16_t err_bad_member = 23;             // member count / member number out of range
constexpr int16_t err_close_failed = 24;           // close_file: DOS close failed
constexpr int16_t err_not_open = 26;               // the file number is not open
constexpr int16_t err_position_zero_key = 28;      // add_key: record position 0
constexpr int16_t err_position_zero = 29;          // record operations: position 0
constexpr int16_t err_beyond_end = 30;             // fixed-length record: position beyond logical_end
constexpr int16_t err_chain_head_not_deleted = 31; // new_fixed_record: chain head not marked deleted
constexpr int16_t err_already_chain_head = 32;     // release_fixed_record: record already heads the chain
constexpr int16_t err_null_buffer = 33;            // read/write of records: null buffer
constexpr int16_t err_broken_left_link = 34;       // previous_key: left neighbour does not link back
constexpr int16_t err_seek_failed = 35;            // seek failed
constexpr int16_t err_short_read = 36;             // read returned fewer bytes than requested
constexpr int16_t err_short_write = 37;            // write wrote fewer bytes than requested
constexpr int16_t err_reopen_virtual = 38;         // reopening a virtually closed file failed
constexpr int16_t err_file_too_large = 39;         // the file would grow beyond 2^31 - 1 bytes
constexpr int16_t err_node_size_too_large = 40;    // open_file: node size exceeds the engine's
constexpr int16_t err_bad_format_id = 43;          // open_file: format_id is not 97
constexpr int16_t err_bad_key_length = 45;         // key length outside 1..64 (4..64 with duplicates)
constexpr int16_t err_number_in_use = 46;          // number in use; create_index_member: not reserved
constexpr int16_t err_wrong_file_type = 48;        // the operation does not apply to this file_type
constexpr int16_t err_reopen_after_growth = 49;    // reopen after growth failed
constexpr int16_t err_bad_key_type = 52;           // unsupported key type
constexpr int16_t err_bad_area_mark = 123;         // variable record header carries none of the marks
constexpr int16_t err_already_initialised = 125;   // init_engine called a second time
constexpr int16_t err_record_too_long = 140;       // new_variable_record: length + 6 exceeds 65535
constexpr int16_t err_free_index_delete = 146;     // deleting a free-space index entry failed
constexpr int16_t err_free_area_not_free = 147;    // free-space index points at an area not marked free
constexpr int16_t err_area_too_small = 148;        // write_variable_record: length above the area's space
constexpr int16_t err_buffer_too_small = 153;      // read_variable_record: buffer smaller than the data
constexpr int16_t err_record_empty = 154;          // read_variable_record: data length 0
constexpr int16_t err_not_active_record = 158;     // the area is not an active record
constexpr int16_t err_area_position_zero = 159;    // variable record header access at position 0

// Fatal numbers (engine_fatal; the program ends).
constexpr int16_t fatal_unwritten_node = 206;       // close_file: unwritten node while update_flag is 0
constexpr int16_t fatal_search_bounds = 207;        // node search: bounds crossed
constexpr int16_t fatal_no_child_pointer = 209;     // child pointer asked of a format-0 node
constexpr int16_t fatal_key_type = 210;             // key comparison: key type other than 0 or 1
constexpr int16_t fatal_negative_count_prev = 211;  // previous_key: negative key count
constexpr int16_t fatal_first_no_leaf = 212;        // first_key: descent found no leaf
constexpr int16_t fatal_last_no_leaf = 213;         // last_key: descent found no leaf
constexpr int16_t fatal_search_no_entry = 214;      // search descent: non-leaf node yielded no entry
constexpr int16_t fatal_search_no_leaf = 215;       // search descent ended without a leaf
constexpr int16_t fatal_negative_count_write = 216; // node write with a negative key count
constexpr int16_t fatal_add_no_entry = 218;         // add_key descent: non-leaf node yielded no entry
constexpr int16_t fatal_add_no_leaf = 219;          // add_key descent ended without a leaf
constexpr int16_t fatal_delete_no_entry = 220;      // delete_key descent: non-leaf node yielded no entry
constexpr int16_t fatal_delete_no_leaf = 221;       // delete_key descent ended without a leaf
constexpr int16_t fatal_bad_entry_state = 222;      // entry lookup: state none of 'n', 'v', 'y'
constexpr int16_t fatal_node_member_write = 230;    // node write: member number differs from the file's
constexpr int16_t fatal_node_member_read = 231;     // node read: member number differs from the file's
constexpr int16_t fatal_no_insertion_point = 235;   // node insertion without a valid insertion point
constexpr int16_t fatal_node_position_zero = 237;   // node fetch for position 0
constexpr int16_t fatal_compressed_keys = 239;      // key slot addressing on a compressed-key node
// A node read from the file whose key count or used bytes cannot be right
// for its capacity, or a tree deeper than the descent path holds: the file
// is damaged, and the engine ends rather than read or write past a buffer.
constexpr int16_t fatal_damaged_node = 240;

// The meaning of an error code or fatal number, for messages and tools;
// "unknown" for any other value.
const char* engine_error_text(int16_t code);
