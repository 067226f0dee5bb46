// The 64-byte file header block of every engine file and index member, and
// the file control entry that holds its image in memory.
//
// Header block (little-endian; block k of an index file at offset 64 * k):
//   OFFSET SIZE FIELD           MEANING
//        0    2 format_id       97
//        2    2 node_size       bytes per node (0 in fixed-length files)
//        4    2 record_length   fixed: record size; variable: minimum split size
//        6    2 extension_size  growth step (0xFFFF in member blocks)
//        8    2 file_mode       mode bits (0xFFFF in member blocks)
//       10    2 file_type       0 fixed-length, 1 index, 2 variable-length
//       12    4 reserved        0
//       16    1 update_flag     0 (any other value: not closed properly)
//       17    1 key_type        0 bytes, 1 little-endian integer
//       18    1 duplicates      1: record position is part of the key
//       19    1 reserved        0
//       20    4 active_count    fixed-length: records handed out minus released
//       24    4 free_chain      fixed-length: head of the deleted-record chain
//       28    4 logical_end     last byte in use (0xFFFFFFFF in member blocks)
//       32    4 physical_end    last byte allocated (0xFFFFFFFF in member blocks)
//       36    4 reserved        0
//       40    4 root            root node of the member / free-space index; 0 empty
//       44    4 reserved        0
//       48    2 reserved        0
//       50    2 leaf_limit      used bytes above which a leaf splits
//       52    2 node_limit      used bytes above which a non-leaf node splits
//       54    2 leaf_capacity   leaf slots (the last one holds the high key)
//       56    2 node_capacity   non-leaf entries
//       58    2 key_length      key bytes (6 for the free-space index)
//       60    2 member_count    additional members (0xFFFF in member blocks)
//       62    2 member_number   0 for a host, k for member k
#pragma once

#include <stdint.h>

#include "platform/bytes.h"

constexpr uint16_t header_block_size = 64;

namespace hdr {
constexpr uint16_t format_id = 0;
constexpr uint16_t node_size = 2;
constexpr uint16_t record_length = 4;
constexpr uint16_t extension_size = 6;
constexpr uint16_t file_mode = 8;
constexpr uint16_t file_type = 10;
constexpr uint16_t update_flag = 16;
constexpr uint16_t key_type = 17;
constexpr uint16_t duplicates = 18;
constexpr uint16_t active_count = 20;
constexpr uint16_t free_chain = 24;
constexpr uint16_t logical_end = 28;
constexpr uint16_t physical_end = 32;
constexpr uint16_t root = 40;
constexpr uint16_t reserved_44 = 44;
constexpr uint16_t leaf_limit = 50;
constexpr uint16_t node_limit = 52;
constexpr uint16_t leaf_capacity = 54;
constexpr uint16_t node_capacity = 56;
constexpr uint16_t key_length = 58;
constexpr uint16_t member_count = 60;
constexpr uint16_t member_number = 62;
} // namespace hdr

// file_type values.
constexpr uint16_t type_fixed = 0;
constexpr uint16_t type_index = 1;
constexpr uint16_t type_variable = 2;

// Entry states.
constexpr uint8_t state_free = 0x6E;     // 'n': free or closed
constexpr uint8_t state_open = 0x79;     // 'y': open
constexpr uint8_t state_virtual = 0x76;  // 'v': closed by the handle budget, reopened on use
constexpr uint8_t state_reserved = 0x6D; // 'm': index member reserved, not yet defined

constexpr uint8_t update_flag_c = 0x63; // 'c': a value open_file reports apart

// One file control entry per file number.
struct file_entry {
    uint8_t header[header_block_size]; // the header block as stored on disk
    char name[64];                     // path given to create or open
    int16_t handle;                    // DOS handle; -1 in member entries and when none
    int32_t file_pointer;              // where the handle's file pointer stands; -1 unknown
    int16_t number;                    // the entry's own file number
    uint16_t stamp;                    // recency of use; 0 = never stamped
    int32_t current_node;              // leaf of the member's cursor; 0 = none
    uint16_t current_index;            // cursor entry within that leaf, from 1
    uint8_t state;                     // state_free, state_open, state_virtual, state_reserved
};

inline uint8_t field8(const file_entry* e, uint16_t off) { return e->header[off]; }
inline uint16_t field16(const file_entry* e, uint16_t off) { return get_u16le(e->header + off); }
inline int32_t field32(const file_entry* e, uint16_t off) { return static_cast<int32_t>(get_u32le(e->header + off)); }
inline void set_field8(file_entry* e, uint16_t off, uint8_t v) { e->header[off] = v; }
inline void set_field16(file_entry* e, uint16_t off, uint16_t v) { put_u16le(e->header + off, v); }
inline void set_field32(file_entry* e, uint16_t off, int32_t v)
{
    put_u32le(e->header + off, static_cast<uint32_t>(v));
}

inline uint16_t key_length_of(const file_entry* e) { return field16(e, hdr::key_length); }
inline bool has_duplicates(const file_entry* e) { return field8(e, hdr::duplicates) == 1; }
inline int32_t root_of(const file_entry* e) { return field32(e, hdr::root); }

// Node geometry that creation derives from node size, key length and the
// duplicates flag (leaf_limit, node_limit, leaf_capacity, node_capacity).
struct node_geometry {
    uint16_t leaf_limit, node_limit, leaf_capacity, node_capacity;
};
// Fills g; false when fewer than 3 entries fit a non-leaf node.
bool compute_geometry(uint16_t node_size, uint16_t key_length, bool duplicates, node_geometry* g);
void store_geometry(uint8_t* block, const node_geometry* g);

// Writes every header block of e's host (block k from entry host + k) in
// one transfer; returns 0 or the transfer error.
int16_t write_headers(file_entry* e);

// Extends e's host by size bytes; returns the position of the first new
// byte, or 0 with engine_error set (39 overflow, 49 reopen). The caller
// writes the header.
int32_t grow_file(file_entry* e, uint16_t size);
