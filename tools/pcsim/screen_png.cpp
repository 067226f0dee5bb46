// Drawing a text screen as a VGA shows it: cells 9 pixels wide (the ninth
// column blank, or for the line-drawing characters C0h-DFh a copy of the
// eighth, so that lines join), the attribute's foreground and background in
// the sixteen text colours (the blink bit left steady), the cursor as the
// last two scan lines of its cell. Written through libpng as a 4-bit
// palette image. A font not 8 pixels wide gets cells of its own width.
#include "tools/pcsim/screen_png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace pcsim {

constexpr int cursor_lines = 2;

static int cell_width_of(const console_font& font) { return font.width == 8 ? 9 : font.width; }

// The sixteen colours of the text modes, red, green, blue.
constexpr uint8_t text_colours[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

static bool line_graphics(uint8_t c) { return c >= 0xC0 && c <= 0xDF; }

static bool glyph_pixel(const console_font& font, const uint8_t* bits, int x, int y)
{
    if (bits == nullptr || x >= font.width || y >= font.height)
        return false;
    return (bits[y * font.row_bytes + x / 8] >> (7 - x % 8)) & 1;
}

// One cell into the picture, as colour numbers.
static void draw_cell(const text_screen& s, const console_font& font, code_page_fn to_unicode, int row, int col,
                      std::vector<uint8_t>* pixels)
{
    uint16_t cell = s.cells[static_cast<size_t>(row * s.columns + col)];
    uint8_t c = static_cast<uint8_t>(cell & 0xFF), attr = static_cast<uint8_t>(cell >> 8);
    uint8_t fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    const uint8_t* bits = glyph_bits(font, to_unicode(c));
    const int cell_width = cell_width_of(font), width = s.columns * cell_width;
    const bool cursor = s.cursor_shown && row == s.cursor_row && col == s.cursor_column;
    for (int y = 0; y < font.height; y++) {
        for (int x = 0; x < cell_width; x++) {
            int from = x < font.width ? x : line_graphics(c) ? font.width - 1 : -1;
            bool on = from >= 0 && glyph_pixel(font, bits, from, y);
            if (cursor && y >= font.height - cursor_lines)
                on = true;
            (*pixels)[static_cast<size_t>((row * font.height + y) * width + col * cell_width + x)] = on ? fg : bg;
        }
    }
}

// libpng reports errors by a long jump; nothing here owns anything then.
static bool encode(FILE* out, const std::vector<uint8_t>& pixels, int width, int height, std::vector<png_bytep>& rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_color palette[16];
    for (int i = 0; i < 16; i++)
        palette[i] = png_color{text_colours[i][0], text_colours[i][1], text_colours[i][2]};
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 16);
    png_set_compression_level(png, 9);
    for (int y = 0; y < height; y++)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(pixels.data() + static_cast<size_t>(y * width));
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool write_screen_png(const text_screen& s, const console_font& font, code_page_fn to_unicode, const std::string& file,
                      std::string* error)
{
    const int width = s.columns * cell_width_of(font), height = s.rows * font.height;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < s.rows; row++)
        for (int col = 0; col < s.columns; col++)
            draw_cell(s, font, to_unicode, row, col, &pixels);
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        *error = "cannot write " + file;
        return false;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    bool ok = encode(out, pixels, width, height, rows);
    ok = std::fclose(out) == 0 && ok;
    if (!ok)
        *error = "cannot write " + file;
    return ok;
}

} // namespace pcsim
