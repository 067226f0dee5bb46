// A PC console font in the PSF format (version 1 or 2, gzip-compressed or
// not), as Debian ships them: glyph bitmaps and the table that says which
// Unicode characters each glyph draws.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pcsim {

struct console_font {
    int width = 0;                    // pixels; 8 for the VGA fonts
    int height = 0;                   // pixels, one row of bits per scan line
    int row_bytes = 0;                // bytes of one scan line of a glyph
    int glyph_bytes = 0;              // bytes of one glyph
    std::vector<uint8_t> bits;        // every glyph, one after the other, most significant bit leftmost
    std::map<uint32_t, int> glyph_of; // Unicode character -> glyph number
};

// Where the font comes from: VELMORA_CONSOLE_FONT, or the VGA font of the
// console-data package (code page 437 in the VGA shapes).
std::string console_font_path();

// Reads the font at path; false and one line in error when it cannot.
bool load_console_font(const std::string& path, console_font* font, std::string* error);

// The bitmap of the glyph that draws character c: its own, else that of the
// replacement character or of '?', else null.
const uint8_t* glyph_bits(const console_font& font, uint32_t c);

} // namespace pcsim
