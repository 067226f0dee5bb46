// B-tree nodes and the pool of write-through node buffers.
//
// Node (node_size bytes at its position; little-endian words):
//   OFFSET SIZE FIELD          MEANING
//        0    4 right_link     next node to the right on the same level; 0 rightmost
//        4    4 left_link      next leaf to the left (leaves only; 0 in non-leaf nodes)
//        8    2 key count      entries in the node
//       10    2 used bytes     bytes the entries occupy (the high key slot not counted)
//       12    1 leaf flag      1 leaf, 0 non-leaf
//       13    1 member number  member_number of the owning member
//       14    .. key area      entries packed from its start
// Entries (i from 1 at (i - 1) * entry size of the key area):
//   format 0 (leaf, duplicates 1):     key (last 4 bytes: record position, MSB first)
//   format 1 (duplicates not 1):       position or child (4, LE), then key
//   format 3 (non-leaf, duplicates 1): child (4, LE), then key
// A leaf keeps its high key in the key position of slot leaf_capacity. In a
// variable-length data file a node is preceded by the area header
// {0xFBFB, node_size, node_size}.
#pragma once

#include <stdint.h>

#include "engine/control.h"
#include "engine/engine.h"

namespace node {
constexpr uint16_t right_link = 0;
constexpr uint16_t left_link = 4;
constexpr uint16_t key_count = 8;
constexpr uint16_t used_bytes = 10;
constexpr uint16_t leaf_flag = 12;
constexpr uint16_t member_number = 13;
} // namespace node

constexpr uint8_t format_key_only = 0;    // leaf entry with duplicates 1
constexpr uint8_t format_pointer_key = 1; // entry with duplicates not 1
constexpr uint8_t format_child_key = 3;   // non-leaf entry with duplicates 1

constexpr uint8_t buffer_clean = 0x6E;    // 'n'
constexpr uint8_t buffer_modified = 0x79; // 'y'

// One node buffer of the pool.
struct node_buffer {
    int32_t position;       // position of the node held
    int16_t file;           // number of the member owning it; -1 = free
    uint16_t stamp;         // recency of use
    uint16_t key_length;    // the member's key_length
    uint16_t capacity;      // leaf_capacity or node_capacity
    uint16_t limit;         // leaf_limit or node_limit
    uint8_t compression;    // key_type bits 2-3 (always 0)
    uint16_t cursor_offset; // offset in the key area of the entry last addressed
    uint16_t cursor_size;   // entry size at the cursor
    uint16_t current_index; // entry last addressed, from 1; 0 = none
    uint8_t state;          // buffer_clean or buffer_modified
    uint8_t format;         // entry format of the node
    uint8_t* image;         // node image: header and key area, node_size + 68 bytes
};

inline uint8_t* key_area(node_buffer* b) { return b->image + node_header_size; }
inline int32_t right_link_of(const node_buffer* b)
{
    return static_cast<int32_t>(get_u32le(b->image + node::right_link));
}
inline int32_t left_link_of(const node_buffer* b)
{
    return static_cast<int32_t>(get_u32le(b->image + node::left_link));
}
inline int16_t key_count_of(const node_buffer* b)
{
    return static_cast<int16_t>(get_u16le(b->image + node::key_count));
}
inline uint16_t used_bytes_of(const node_buffer* b) { return get_u16le(b->image + node::used_bytes); }
inline bool is_leaf(const node_buffer* b) { return b->image[node::leaf_flag] == 1; }
inline void set_right_link(node_buffer* b, int32_t p)
{
    put_u32le(b->image + node::right_link, static_cast<uint32_t>(p));
}
inline void set_left_link(node_buffer* b, int32_t p)
{
    put_u32le(b->image + node::left_link, static_cast<uint32_t>(p));
}
inline void set_used_bytes(node_buffer* b, uint16_t n) { put_u16le(b->image + node::used_bytes, n); }
inline uint16_t entry_size_of(const node_buffer* b)
{
    return static_cast<uint16_t>(b->key_length + (b->format == format_key_only ? 0 : 4));
}
inline uint16_t key_offset_of(const node_buffer* b) { return b->format == format_key_only ? 0 : 4; }

// The node at position of member m, from the pool or read into it; null
// with engine_error set on a read failure. Ends fatally for position 0, a
// member-number mismatch, or a node whose counts cannot be right.
node_buffer* fetch_node(int32_t position, file_entry* m);

// The least recently used buffer, written first when modified; null on a
// write failure.
node_buffer* take_buffer();

// A fresh, empty node of member m appended to the file; its position in
// b->position. The caller sets leaf flag, capacity, limit and format.
node_buffer* new_node(file_entry* m);
// Makes b a leaf or non-leaf node of member m (flag, capacity, limit, format).
void shape_node(node_buffer* b, const file_entry* m, bool leaf);

// Stores key_count, writes the node through; 0 or the transfer error.
int16_t write_node(node_buffer* b, int16_t key_count);

// Gives b the next buffer access stamp.
void stamp_buffer(node_buffer* b);

// Entry access (i from 1), inline: every step of a search takes one. key_at
// sets the buffer's cursor to entry i; it ends the engine for a node of
// compressed keys, child_pointer for entries that carry no pointer.
inline uint8_t* key_at(node_buffer* b, uint16_t i)
{
    if (b->compression)
        engine_fatal(fatal_compressed_keys);
    b->current_index = i;
    b->cursor_size = entry_size_of(b);
    b->cursor_offset = static_cast<uint16_t>((i - 1) * b->cursor_size);
    return key_area(b) + b->cursor_offset + key_offset_of(b);
}
uint8_t* high_key(node_buffer* b);
inline int32_t child_pointer(node_buffer* b, uint16_t i)
{
    if (b->format == format_key_only)
        engine_fatal(fatal_no_child_pointer);
    return static_cast<int32_t>(get_u32le(key_at(b, i) - 4));
}
inline int32_t entry_position(node_buffer* b, uint16_t i)
{
    uint8_t* k = key_at(b, i);
    if (b->format == format_key_only)
        return static_cast<int32_t>(get_u32be(k + b->key_length - 4));
    return static_cast<int32_t>(get_u32le(k - 4));
}

// Compares key_length bytes of a (search key) and b (stored key) by the
// member's key type; the sign tells the order.
int16_t compare_keys(const uint8_t* a, const uint8_t* b, const file_entry* m);

// Node search.
enum class search_mode { locate, exact, at_least };
constexpr int16_t search_go_right = -1;   // continue at right_link
constexpr int16_t search_not_in_node = 0; // no entry answers
// Returns an entry index (from 1), search_go_right or search_not_in_node,
// and sets the search state below.
int16_t search_node(node_buffer* b, const uint8_t* key, const file_entry* m, search_mode mode);

struct node_search_state {
    int16_t last_cmp;          // last comparison (0 exact)
    int16_t last_positive_cmp; // last positive comparison
    uint16_t found_index;      // index the search ended at
};
extern node_search_state nsearch;

// Where an insertion puts its entry in a node: before entry index when cmp
// is negative (the search ended at a greater key), appended when cmp is 0.
// A slot is used once: the insertion makes a negative cmp positive, and a
// positive cmp or positive_cmp ends the engine (fatal 235).
struct insertion_slot {
    int16_t cmp;          // the search's last comparison
    int16_t positive_cmp; // its last positive comparison
    uint16_t index;       // the entry the search ended at (from 1)
};
// The slot the last node search left.
inline insertion_slot slot_of_search() { return {nsearch.last_cmp, nsearch.last_positive_cmp, nsearch.found_index}; }
// The slot after the last entry.
constexpr insertion_slot append_slot = {0, 0, 0};
