// Host-side decoding of engine files for the integrity checker and the pac
// tool: header blocks, nodes and area headers read from a file image (the
// layouts are drawn in engine/header.h, engine/node.h, engine/variable.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/area.h"

namespace engine_check {

using image = std::vector<uint8_t>;

// Bounds-checked little-endian reads; false (value 0) past the end.
bool read_u8(const image& f, int64_t at, uint8_t* v);
bool read_u16(const image& f, int64_t at, uint16_t* v);
bool read_u32(const image& f, int64_t at, uint32_t* v);

// A decoded header block.
struct header_block {
    int64_t offset = 0; // where the block lies in the file
    uint16_t format_id = 0, node_size = 0, record_length = 0, extension_size = 0, file_mode = 0, file_type = 0;
    uint32_t reserved_12 = 0;
    uint8_t update_flag = 0, key_type = 0, duplicates = 0, reserved_19 = 0;
    int32_t active_count = 0, free_chain = 0, logical_end = 0, physical_end = 0;
    uint32_t reserved_36 = 0;
    int32_t root = 0;
    uint32_t reserved_44 = 0;
    uint16_t reserved_48 = 0;
    uint16_t leaf_limit = 0, node_limit = 0, leaf_capacity = 0, node_capacity = 0, key_length = 0;
    uint16_t member_count = 0, member_number = 0;
    bool zero = false; // all 64 bytes are zero (a member reserved, never defined)
};
// False when the block does not lie wholly in the file.
bool decode_header(const image& f, int64_t offset, header_block* h);

// Field names and values of a block, in file order, for people.
std::vector<std::pair<std::string, std::string>> header_fields(const header_block& h);

// The geometry creation derives; false when fewer than 3 entries fit.
struct geometry {
    uint16_t leaf_limit = 0, node_limit = 0, leaf_capacity = 0, node_capacity = 0;
};
bool derive_geometry(uint16_t node_size, uint16_t key_length, bool duplicates, geometry* g);

// End of the header region (its last byte) for a host block.
int64_t header_region_end(const header_block& h);

// A decoded node (the key area stays in the image).
struct node_view {
    int32_t position = 0, right = 0, left = 0;
    int16_t count = 0;
    uint16_t used = 0;
    uint8_t leaf = 0, member = 0;
    const uint8_t* keys = nullptr; // key area
    uint16_t key_area = 0;         // bytes of the key area
};
bool decode_node(const image& f, int32_t position, uint16_t node_size, node_view* n);

// A B-tree's description, from its header block.
struct tree_desc {
    uint16_t member = 0; // member number (0 host / free-space index)
    uint16_t key_length = 0;
    uint8_t key_type = 0;
    bool duplicates = false;
    uint16_t node_size = 0;
    geometry geo;
    int32_t root = 0;
};
tree_desc describe_tree(const header_block& h);

// Entry access in a node of tree t (i from 1).
uint16_t entry_size(const tree_desc& t, bool leaf);
const uint8_t* entry_key(const tree_desc& t, const node_view& n, int i);
uint32_t entry_pointer(const tree_desc& t, const node_view& n, int i); // child, or record position
const uint8_t* node_high_key(const tree_desc& t, const node_view& n);
int compare(const tree_desc& t, const uint8_t* a, const uint8_t* b);

// Area header of a variable-length file (data at position).
struct area_view {
    int32_t position = 0; // first data byte
    uint16_t mark = 0, space = 0, length = 0;
};
bool decode_area(const image& f, int32_t position, area_view* a);

std::string hex_bytes(const uint8_t* p, size_t n);

} // namespace engine_check
