// The header in front of every area of a variable-length data file, and its
// marks: constants only, shared by the engine and its integrity checker.
//
// Area header (6 bytes, little-endian):
//   OFFSET SIZE FIELD        MEANING
//        0    2 mark         0xFAFA record, 0xFDFD free area, 0xFBFB free-space index node
//        2    2 space        bytes of the area after the header
//        4    2 data length  data bytes stored (0 new or free; node_size for a node)
#pragma once

#include <stdint.h>

constexpr uint16_t mark_record = 0xFAFA;
constexpr uint16_t mark_free = 0xFDFD;
constexpr uint16_t mark_node = 0xFBFB;
constexpr uint16_t area_header_size = 6;
