// Reading the touch file: its bits, its fill, and the four bits of a path
// through the monitor's own hash.
#include "tools/pac/touch_file.h"

#include <fstream>
#include <iterator>

#include "watch/touch_hash.h"

namespace pac {

bool is_touch_file(const std::string& path)
{
    size_t cut = path.find_last_of("/\\");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name == touch_file_name;
}

bool read_touch_file(const std::string& path, std::vector<uint8_t>* bitmap, uint64_t* size)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<uint8_t> bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) { // a directory
        return false;
    }
    *size = bytes.size();
    if (bytes.size() < touch_bitmap_size)
        return false;
    bitmap->assign(bytes.begin(), bytes.begin() + touch_bitmap_size);
    return true;
}

static bool bit_set(const std::vector<uint8_t>& bitmap, uint32_t n) { return (bitmap[n >> 3] >> (n & 7)) & 1; }

touch_summary summarize_touch(const std::vector<uint8_t>& bitmap, uint64_t size)
{
    touch_summary t;
    t.file_size = size;
    for (uint32_t n = 0; n < touch_bitmap_size * 8; n++)
        t.bits_set += bit_set(bitmap, n);
    t.fill = t.bits_set / static_cast<double>(touch_bitmap_size * 8);
    // A path never opened hashes to a bit below each modulus m; it shows as
    // touched when all four of its bits are set: the product, over the four
    // moduli, of the share of set bits below m.
    t.false_positive = 1;
    for (uint16_t m : touch_moduli) {
        uint32_t below = 0;
        for (uint32_t n = 0; n < m; n++)
            below += bit_set(bitmap, n);
        t.false_positive *= below / static_cast<double>(m);
    }
    return t;
}

std::string touch_path_of(const std::string& path)
{
    std::string p = path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
    for (char& c : p) {
        if (c == '/')
            c = '\\';
        else if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    if (p.empty() || p[0] != '\\')
        p = "\\" + p;
    return p;
}

bool path_touched(const std::vector<uint8_t>& bitmap, const std::string& recorded_path)
{
    for (uint16_t m : touch_moduli)
        if (!bit_set(bitmap, path_hash(recorded_path.c_str(), m)))
            return false;
    return true;
}

} // namespace pac
