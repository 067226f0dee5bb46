// Shared pieces of the key operations: the work key and the descent.
#pragma once

#include <stdint.h>

#include "engine/node.h"

// Path of non-leaf nodes passed on the way down. Trees of the catalog need
// at most 9 levels; the room is generous so that no legal tree overruns it.
constexpr uint16_t path_depth = 32;

// Copies key (key_length bytes) into work; for a member with duplicates its
// last 4 bytes become the record position, most significant byte first.
void build_work_key(const file_entry* m, const void* key, int32_t position, uint8_t* work);

// Descends from the member's root to the leaf that covers key, following
// right links, and searches the leaf in mode (moving right while it answers
// go-right). path (may be null) receives the non-leaf nodes passed, one per
// level. Returns the leaf, or null when a fetch failed. no_entry and
// no_leaf are the fatal numbers of the caller's descent.
struct descent {
    int32_t path[path_depth]; // non-leaf node positions, root first
    uint16_t depth;           // entries in path
};
node_buffer* descend_to_leaf(file_entry* m, const uint8_t* key, search_mode mode, descent* d, int16_t no_entry,
                             int16_t no_leaf);

// A walk down the tree or along its links meets every node at most once
// in a sound file; a walk that takes more steps than the file has room for
// nodes runs in a cycle of links, and the file is damaged.
struct node_walk {
    uint32_t steps; // nodes fetched so far
    uint32_t limit; // nodes the file can hold
};
node_walk start_walk(file_entry* m);
// Counts one step; ends fatally past the limit.
void step_walk(node_walk* w);

// Follows right links from b while a search for key in mode answers go-right;
// ends fatally where a link leads to a node of the other kind (leaf or not).
node_buffer* settle_right(node_buffer* b, file_entry* m, const uint8_t* key, search_mode mode);

// The search core: descends for key and scans the leaf in mode (exact or
// at-least); the record position of the entry that answers, or 0 (with
// engine_error nonzero on a failure). The found key, node and index are kept
// for the caller (search.cpp).
int32_t search_core(file_entry* m, const uint8_t* key, search_mode mode);

// Entry lookup for the key operations. A fixed-length data file holds no
// tree (its node size is 0): 48.
file_entry* lookup_tree(int16_t file);
