// The transfer area of a directory search (find first 4Eh, find next 4Fh):
// 43 bytes, words little-endian. Constants only.
//   OFFSET SIZE FIELD
//    0     21   search state, kept by DOS for the find next
//   21     1    attribute of the entry found
//   22     2    time word
//   24     2    date word
//   26     4    size in bytes
//   30     13   name, "NAME.EXT", NUL-terminated
#pragma once

#include <stdint.h>

constexpr uint16_t search_record_size = 43;
constexpr uint16_t search_state_size = 21;
constexpr uint16_t search_attr_offset = 21;
constexpr uint16_t search_time_offset = 22;
constexpr uint16_t search_date_offset = 24;
constexpr uint16_t search_size_offset = 26;
constexpr uint16_t search_name_offset = 30;
constexpr uint16_t search_name_size = 13;
