// The touch file ASFT.PAC as pac reads it: the monitors' 4096-byte bitmap
// (a Bloom filter of 32768 bits, four bits a path), without a header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pac {

constexpr const char* touch_file_name = "ASFT.PAC";
constexpr size_t touch_bitmap_size = 4096;

// True when the file name (the last part of path) is the touch file's, in any case.
bool is_touch_file(const std::string& path);

struct touch_summary {
    uint64_t file_size = 0;
    uint32_t bits_set = 0;     // of the bitmap's 32768
    double fill = 0;           // bits_set / 32768
    double false_positive = 0; // chance that a path never opened shows as touched
};

// Reads the bitmap (the first 4096 bytes of the file); false when the file
// cannot be read or is shorter.
bool read_touch_file(const std::string& path, std::vector<uint8_t>* bitmap, uint64_t* size);

touch_summary summarize_touch(const std::vector<uint8_t>& bitmap, uint64_t size);

// The path as the monitor records it: no drive, upper case, "\" separators,
// from the root ("F:/data/x.dat" is "\DATA\X.DAT").
std::string touch_path_of(const std::string& path);

// True when all four bits of the recorded path are set.
bool path_touched(const std::vector<uint8_t>& bitmap, const std::string& recorded_path);

} // namespace pac
