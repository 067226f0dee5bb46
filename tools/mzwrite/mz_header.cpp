// The MZ header from a program's load descriptor.
#include "tools/mzwrite/mz_header.h"

namespace mz {

static uint16_t word_at(const std::vector<uint8_t>& b, size_t off)
{
    return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}

static void put_word(std::vector<uint8_t>& b, size_t off, uint16_t v)
{
    b[off] = static_cast<uint8_t>(v & 0xFF);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}

bool read_descriptor(const std::vector<uint8_t>& image, load_descriptor* d, std::string* error)
{
    if (image.size() < descriptor_offset + 10 || image[4] != 'V' || image[5] != 'Z') {
        *error = "no load descriptor at offset 4 of the image";
        return false;
    }
    d->code_paragraphs = word_at(image, 6);
    d->min_extra = word_at(image, 8);
    d->max_extra = word_at(image, 10);
    d->initial_sp = word_at(image, 12);
    size_t code = static_cast<size_t>(d->code_paragraphs) * 16;
    if (code > image.size()) {
        *error = "the code paragraphs reach beyond the image";
        return false;
    }
    if (d->min_extra > d->max_extra || d->max_extra == 0xFFFF) {
        *error = "the allocation must be bounded, the minimum at most the maximum";
        return false;
    }
    size_t block = (image.size() + 15) / 16 * 16 + static_cast<size_t>(d->min_extra) * 16;
    if (code + d->initial_sp >= block) {
        *error = "the initial stack lies outside the program's block";
        return false;
    }
    return true;
}

std::vector<uint8_t> make_header(const load_descriptor& d, size_t image_size)
{
    std::vector<uint8_t> h(header_size, 0);
    size_t total = header_size + image_size;
    h[0] = 'M';
    h[1] = 'Z';
    put_word(h, 2, static_cast<uint16_t>(total % 512));         // bytes in the last page (0: a full page)
    put_word(h, 4, static_cast<uint16_t>((total + 511) / 512)); // pages, the header included
    put_word(h, 6, 0);                                          // relocations
    put_word(h, 8, header_size / 16);                           // header paragraphs
    put_word(h, 10, d.min_extra);
    put_word(h, 12, d.max_extra);
    put_word(h, 14, d.code_paragraphs); // SS, relative to the image
    put_word(h, 16, d.initial_sp);
    put_word(h, 18, 0);               // checksum (not used)
    put_word(h, 20, 0);               // IP
    put_word(h, 22, 0);               // CS, relative to the image
    put_word(h, 24, header_size - 4); // where a relocation table would start
    put_word(h, 26, 0);               // overlay number
    return h;
}

} // namespace mz
