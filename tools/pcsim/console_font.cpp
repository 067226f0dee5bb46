// Reading PSF console fonts: the header of either version, the glyphs and
// the Unicode table (UCS-2 words in version 1, UTF-8 in version 2; the
// character sequences a glyph may also stand for are skipped).
#include "tools/pcsim/console_font.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace pcsim {

constexpr const char* default_font = "/usr/share/consolefonts/default8x16.psf.gz";

// PSF version 1: two magic bytes, the mode, the glyph height.
constexpr uint8_t psf1_magic[2] = {0x36, 0x04};
constexpr uint8_t psf1_512_glyphs = 0x01;
constexpr uint8_t psf1_has_table = 0x02;
constexpr uint16_t psf1_separator = 0xFFFF;
constexpr uint16_t psf1_sequence = 0xFFFE;
// PSF version 2: magic, then 32-bit fields: version, header size, flags,
// glyph count, bytes per glyph, height, width.
constexpr uint8_t psf2_magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t psf2_has_table = 0x01;
constexpr uint8_t psf2_separator = 0xFF;
constexpr uint8_t psf2_sequence = 0xFE;

std::string console_font_path()
{
    const char* chosen = std::getenv("VELMORA_CONSOLE_FONT");
    return chosen != nullptr && *chosen != '\0' ? chosen : default_font;
}

// The whole file, uncompressed when it is gzip data (zlib reads plain files as they are).
static bool read_font_file(const std::string& path, std::vector<uint8_t>* data)
{
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr)
        return false;
    uint8_t buf[8192];
    int n;
    while ((n = gzread(in, buf, sizeof buf)) > 0)
        data->insert(data->end(), buf, buf + n);
    bool ok = n == 0;
    gzclose(in);
    return ok;
}

static uint32_t le32(const std::vector<uint8_t>& d, size_t at)
{
    return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
           static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

static void map_first(console_font* font, uint32_t c, int glyph)
{
    font->glyph_of.emplace(c, glyph); // a character drawn by two glyphs keeps the first
}

static void read_psf1_table(const std::vector<uint8_t>& d, size_t at, int glyphs, console_font* font)
{
    int glyph = 0;
    bool in_sequence = false;
    for (; at + 1 < d.size() && glyph < glyphs; at += 2) {
        uint16_t w = static_cast<uint16_t>(d[at] | d[at + 1] << 8);
        if (w == psf1_separator) {
            glyph++;
            in_sequence = false;
        } else if (w == psf1_sequence) {
            in_sequence = true;
        } else if (!in_sequence) {
            map_first(font, w, glyph);
        }
    }
}

// One UTF-8 character at d[*at]; false for a malformed one (skipped by one byte).
static bool next_utf8(const std::vector<uint8_t>& d, size_t* at, uint32_t* c)
{
    uint8_t b = d[*at];
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || *at + static_cast<size_t>(extra) >= d.size()) {
        ++*at;
        return false;
    }
    uint32_t v = extra == 0 ? b : b & (0x3F >> extra);
    for (int i = 1; i <= extra; i++)
        v = v << 6 | (d[*at + static_cast<size_t>(i)] & 0x3F);
    *at += static_cast<size_t>(extra) + 1;
    *c = v;
    return true;
}

static void read_psf2_table(const std::vector<uint8_t>& d, size_t at, int glyphs, console_font* font)
{
    int glyph = 0;
    bool in_sequence = false;
    while (at < d.size() && glyph < glyphs) {
        if (d[at] == psf2_separator) {
            glyph++;
            in_sequence = false;
            at++;
        } else if (d[at] == psf2_sequence) {
            in_sequence = true;
            at++;
        } else {
            uint32_t c = 0;
            if (next_utf8(d, &at, &c) && !in_sequence)
                map_first(font, c, glyph);
        }
    }
}

static bool fail(std::string* error, const std::string& path, const char* what)
{
    *error = path + ": " + what;
    return false;
}

bool load_console_font(const std::string& path, console_font* font, std::string* error)
{
    std::vector<uint8_t> d;
    if (!read_font_file(path, &d))
        return fail(error, path, "cannot be read (Debian's console-data has the console fonts)");
    size_t glyphs_at = 0, table_at = 0;
    int glyphs = 0;
    bool table = false, v2 = false;
    *font = console_font{};
    if (d.size() >= 4 && d[0] == psf1_magic[0] && d[1] == psf1_magic[1]) {
        glyphs = d[2] & psf1_512_glyphs ? 512 : 256;
        table = (d[2] & psf1_has_table) != 0;
        font->width = 8;
        font->height = d[3];
        font->row_bytes = 1;
        font->glyph_bytes = d[3];
        glyphs_at = 4;
    } else if (d.size() >= 32 && std::equal(psf2_magic, psf2_magic + 4, d.begin())) {
        v2 = true;
        glyphs_at = le32(d, 8);
        table = (le32(d, 12) & psf2_has_table) != 0;
        glyphs = static_cast<int>(std::min<uint32_t>(le32(d, 16), 65536));
        font->glyph_bytes = static_cast<int>(std::min<uint32_t>(le32(d, 20), 4096));
        font->height = static_cast<int>(std::min<uint32_t>(le32(d, 24), 64));
        font->width = static_cast<int>(std::min<uint32_t>(le32(d, 28), 64));
        font->row_bytes = (font->width + 7) / 8;
    } else {
        return fail(error, path, "is not a PSF console font");
    }
    if (font->width == 0 || font->height == 0 || font->row_bytes * font->height > font->glyph_bytes)
        return fail(error, path, "has glyphs of no size");
    table_at = glyphs_at + static_cast<size_t>(glyphs) * static_cast<size_t>(font->glyph_bytes);
    if (glyphs_at > d.size() || table_at > d.size())
        return fail(error, path, "ends inside its glyphs");
    font->bits.assign(d.begin() + static_cast<long>(glyphs_at), d.begin() + static_cast<long>(table_at));
    if (!table) {
        for (int g = 0; g < glyphs; g++)
            map_first(font, static_cast<uint32_t>(g), g); // glyph n draws character n
    } else if (v2) {
        read_psf2_table(d, table_at, glyphs, font);
    } else {
        read_psf1_table(d, table_at, glyphs, font);
    }
    return true;
}

const uint8_t* glyph_bits(const console_font& font, uint32_t c)
{
    for (uint32_t tried : {c, 0xFFFDu, static_cast<uint32_t>('?')}) {
        auto it = font.glyph_of.find(tried);
        if (it != font.glyph_of.end())
            return font.bits.data() + static_cast<size_t>(it->second) * static_cast<size_t>(font.glyph_bytes);
    }
    return nullptr;
}

} // namespace pcsim
