// The keyed-file engine: numbered data files (fixed-length or variable-length
// records) and index files holding B-tree key members, over DOS handles.
// Every operation clears engine_error on entry; operations that return an
// error code leave the same code there, operations that return a record
// position (or a length) return 0 on failure and the caller reads
// engine_error. Internal inconsistencies end the program through
// engine_fatal. Codes and fatal numbers: engine/errors.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/errors.h"

// file_mode bits (argument of the create and open operations).
constexpr uint16_t mode_shared = 0x0001;    // DOS sharing deny-none; otherwise exclusive
constexpr uint16_t mode_permanent = 0x0002; // never counted against the handle budget, never closed virtually
constexpr uint16_t mode_variable = 0x0004;  // variable-length records (create_data_file)

// split_mode of add_key.
constexpr uint16_t split_middle = 0;       // the left node keeps half
constexpr uint16_t split_six_sevenths = 1; // the left node keeps six sevenths
constexpr uint16_t split_one_seventh = 2;  // (any other value) the left node keeps one seventh plus one

constexpr uint16_t engine_max_key_length = 64; // key bytes of a member, at most
constexpr int16_t engine_max_members = 31;     // additional members of an index file, at most
constexpr uint16_t engine_format_id = 97;      // word 0 of every header block

// The last error code; 0 = success.
extern int16_t engine_error;

// Prints "\nkeyed-file fatal error #n." and ends the program with exit code 0.
[[noreturn]] void engine_fatal(int16_t n);
// The same, after noting in engine_fatal_site which place raised it: fatal
// 240 has several, and the user sees one number for all of them.
[[noreturn]] void engine_fatal_at(int16_t n, const char* site);
// The place that raised the last fatal through engine_fatal_at, a short name
// (the function that found the damage), for tools and tests; null when none
// did since the engine was forgotten.
extern const char* engine_fatal_site;

// File control and I/O.
int16_t init_engine(int16_t buffer_count, int16_t file_count, int16_t sectors);
int16_t open_file(int16_t file, const char* name, uint16_t mode);
int16_t close_file(int16_t file, uint16_t mode); // mode is accepted and ignored
// Copies the 64-byte header block of an open file or index member (a member
// reserved and never defined gives zeros) into block, as it stands in
// memory; 0, or 22 and 26 as the other operations give them. For readers
// that must know a file's record and key lengths before they size a buffer.
int16_t read_header_block(int16_t file, void* block);

// File creation.
int16_t create_data_file(int16_t file, const char* name, uint16_t record_length, uint16_t extension_size,
                         uint16_t mode);
int16_t create_index_file(int16_t file, const char* name, uint16_t key_length, uint8_t key_type, uint8_t duplicates,
                          int16_t member_count, uint16_t extension_size, uint16_t mode);
int16_t create_index_member(int16_t file, uint16_t key_length, uint8_t key_type, uint8_t duplicates, int16_t member);

// Fixed-length records (buffers of record_length bytes).
int32_t new_fixed_record(int16_t file);
int16_t release_fixed_record(int16_t file, int32_t position);
int16_t read_fixed_record(int16_t file, int32_t position, void* buffer);
int16_t write_fixed_record(int16_t file, int32_t position, const void* buffer);
int32_t record_count(int16_t file); // active records of a fixed-length file

// Variable-length records.
int32_t new_variable_record(int16_t file, uint16_t length);
int16_t write_variable_record(int16_t file, int32_t position, const void* buffer, uint16_t length);
int16_t read_variable_record(int16_t file, int32_t position, void* buffer, uint16_t buffer_size);
uint16_t variable_record_length(int16_t file, int32_t position); // data length; 0 = failure
int16_t release_variable_space(int16_t file, int32_t position);  // used by the allocator itself

// Keys (file number of a member, or of a variable-length data file for its
// free-space index). Keys are key_length bytes; found-key buffers receive
// key_length bytes, or a zero first byte when no key is found.
int16_t add_key(int16_t file, const void* key, int32_t position, uint16_t split_mode);
int32_t find_key(int16_t file, const void* key);
int32_t find_key_at_least(int16_t file, const void* target, void* found_key);
int32_t find_key_after(int16_t file, const void* target, void* found_key);
int32_t find_key_before(int16_t file, const void* target, void* found_key);
int32_t find_key_at_most(int16_t file, const void* target, void* found_key);
int32_t next_key(int16_t file, void* found_key);
int32_t previous_key(int16_t file, void* found_key);
int32_t first_key(int16_t file, void* found_key);
int32_t last_key(int16_t file, void* found_key);
int16_t delete_key(int16_t file, const void* key, int32_t position);
int32_t delete_key_value(int16_t file, const void* key);
