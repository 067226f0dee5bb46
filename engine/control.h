// The engine's global state, the file control table and the DOS handle
// layer underneath every operation: the table, stamps and transfers
// (control.cpp); the entry lookup, the handle budget and the reopen
// (open_close.cpp).
#pragma once

#include <stdint.h>

#include "engine/header.h"

struct node_buffer;

constexpr uint16_t handle_budget = 20;    // DOS handles of non-permanent files
constexpr uint16_t node_slack = 68;       // room for one entry beyond a full node
constexpr uint16_t node_header_size = 14; // links, counts, flags in front of the key area

// Engine-wide state, created by init_engine.
struct engine_state {
    int16_t buffer_count;     // node buffers
    int16_t file_count;       // file control entries
    uint16_t node_size;       // sectors * 128
    file_entry* files;        // the file control table; null until init_engine
    node_buffer* buffers;     // the node buffer pool
    uint8_t* node_data;       // data areas of the buffers
    bool node_data_kept;      // node_data is conventional memory, kept with the program
    uint8_t* header_scratch;  // header blocks of a whole index file (32 * 64 bytes)
    uint16_t counted_handles; // DOS handles held by non-permanent files
    uint16_t file_counter;    // source of file access stamps
    uint16_t buffer_counter;  // source of buffer access stamps
};

extern engine_state eng;

// Sets engine_error to code and returns it.
inline int16_t fail(int16_t code)
{
    extern int16_t engine_error;
    engine_error = code;
    return code;
}

// True when the engine is initialised and file .. file + members are numbers
// of its file control table.
inline bool file_numbers_valid(int16_t file, int32_t members = 0)
{
    return eng.files != nullptr && file >= 0 && file + members < eng.file_count;
}

// The host entry of e (e minus its member_number).
inline file_entry* host_of(file_entry* e) { return e - field16(e, hdr::member_number); }
uint16_t member_count_of(const file_entry* host);

// Sets the host and all its members to state s; members reserved and never
// defined stay reserved unless s frees the file's numbers.
void set_states(file_entry* host, uint8_t s);

// Renumbers the nonzero stamps *cell(0) .. *cell(n - 1) as 1, 2, ... in
// their order, equal stamps staying equal; returns the highest new stamp.
uint16_t rank_stamps(uint16_t* (*cell)(int16_t i), int16_t n);
// Renormalises the stamps *cell(0) .. *cell(n - 1) (file entries or node
// buffers) when their 16-bit counter wraps; returns the counter's new value.
// Subtracting m - 1 from every nonzero stamp, m the smallest nonzero stamp
// of the entries counted (all when counted is null), keeps their order and
// frees the range above; with a stamp of 1 still held there is no room to
// gain that way (the counter would start again at 0, below every stamp
// held), and the stamps are renumbered in their order instead. Either way
// the entry stamped next is never taken for the least recently used one.
uint16_t renormalise_stamps(uint16_t* (*cell)(int16_t i), int16_t n, bool (*counted)(int16_t i));

// Stamps e with the next file access stamp (0 for permanent files).
void stamp_entry(file_entry* e);

constexpr bool dir_read = false;
constexpr bool dir_write = true;

// Moves length bytes (0: the header's record_length) between buf and the
// host's file at position; returns 0, or 35, 36 or 37, which it also leaves
// in engine_error (fetch_node and take_buffer report a failure only so).
int16_t transfer(bool write, file_entry* host, int32_t position, void* buf, uint16_t length);

// The life of a file (open_close.cpp).

// Entry lookup: the open entry for file (reopened when closed virtually),
// or null with engine_error set (22, 26, 38). Ends fatally on a state that
// is none of 'n', 'v', 'y'.
file_entry* lookup_entry(int16_t file);

// DOS open and create with the handle budget; return a handle, or -1.
int16_t budget_open(file_entry* e, uint16_t mode);
int16_t budget_create(file_entry* e);
// DOS close of e's handle, counted by mode; returns the DOS result.
int16_t budget_close(file_entry* e, uint16_t mode);

// Closes and reopens the host's DOS file so that its new size is committed;
// 0 or 49.
int16_t reopen_file(file_entry* host);
