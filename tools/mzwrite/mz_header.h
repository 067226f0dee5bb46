// The MZ header of a DOS program of the system, made from the load
// descriptor that the start-up code (platform/dos/start.asm) puts at offset
// 4 of the linked flat image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mz {

// Offset 4 of the image: "VZ", then words: paragraphs of code (the data and
// stack segment follows), paragraphs needed and wanted beyond the image,
// the header's stack pointer.
struct load_descriptor {
    uint16_t code_paragraphs;
    uint16_t min_extra;
    uint16_t max_extra;
    uint16_t initial_sp;
};

constexpr size_t descriptor_offset = 4;
constexpr size_t header_size = 32; // two paragraphs, no relocations

// Reads the descriptor; an error text when the image has none or when its
// values contradict the image (code beyond the image, a stack outside the
// block, a minimum above the maximum).
bool read_descriptor(const std::vector<uint8_t>& image, load_descriptor* d, std::string* error);

// The 32 header bytes for image_size bytes of load image: CS:IP = 0:0,
// SS:SP = code paragraphs : initial_sp.
std::vector<uint8_t> make_header(const load_descriptor& d, size_t image_size);

} // namespace mz
