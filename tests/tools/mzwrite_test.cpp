// The MZ writer: header bytes from a load descriptor, refused descriptors,
// and the headers of the DOS programs the build made.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tools/mzwrite/mz_header.h"

namespace {

std::vector<uint8_t> image_with(uint16_t code_paras, uint16_t min_extra, uint16_t max_extra, uint16_t sp, size_t size)
{
    std::vector<uint8_t> image(size, 0x90);
    const uint8_t d[10] = {'V',
                           'Z',
                           static_cast<uint8_t>(code_paras),
                           static_cast<uint8_t>(code_paras >> 8),
                           static_cast<uint8_t>(min_extra),
                           static_cast<uint8_t>(min_extra >> 8),
                           static_cast<uint8_t>(max_extra),
                           static_cast<uint8_t>(max_extra >> 8),
                           static_cast<uint8_t>(sp),
                           static_cast<uint8_t>(sp >> 8)};
    std::copy(d, d + 10, image.begin() + 4);
    return image;
}

uint16_t word(const std::vector<uint8_t>& b, size_t off) { return static_cast<uint16_t>(b[off] | (b[off + 1] << 8)); }

struct header_case {
    const char* what;
    size_t image_size;
    uint16_t code_paras, min_extra, max_extra, sp;
    uint16_t last_page, pages; // expected header words 2 and 4
};

// The page count includes the 32-byte header; a last page of 512 bytes is
// written as 0.
const header_case header_cases[] = {
    {"monitor: 768 paragraphs, minimum = maximum", 17344, 0x0360, 768, 768, 0x357E, (17344 + 32) % 512, 34},
    {"installer: bounded maximum", 44672, 0x09E0, 0x0260, 0x0F20, 0x367E, (44672 + 32) % 512, 88},
    {"image and header fill whole pages", 1024 - 32, 0x0020, 16, 16, 0x0100, 0, 2},
    {"one byte into the next page", 1024 - 31, 0x0020, 16, 16, 0x0100, 1, 3},
};

TEST(mz_write, header_fields_from_the_descriptor)
{
    for (const header_case& c : header_cases) {
        std::vector<uint8_t> image = image_with(c.code_paras, c.min_extra, c.max_extra, c.sp, c.image_size);
        mz::load_descriptor d;
        std::string error;
        ASSERT_TRUE(mz::read_descriptor(image, &d, &error)) << c.what << ": " << error;
        std::vector<uint8_t> h = mz::make_header(d, image.size());
        ASSERT_EQ(32u, h.size());
        const uint16_t expected[16] = {0x5A4D, c.last_page, c.pages, 0, 2,    c.min_extra, c.max_extra, c.code_paras,
                                       c.sp,   0,           0,       0, 0x1C, 0,           0,           0};
        for (size_t i = 0; i < 16; i++)
            EXPECT_EQ(expected[i], word(h, 2 * i)) << c.what << ": header word at " << 2 * i;
    }
}

struct refusal_case {
    const char* what;
    std::vector<uint8_t> image;
};

TEST(mz_write, refuses_what_dos_cannot_load_safely)
{
    std::vector<uint8_t> unmarked = image_with(1, 16, 16, 0x100, 64);
    unmarked[4] = 'X';
    const refusal_case cases[] = {
        {"no descriptor", unmarked},
        {"too short", std::vector<uint8_t>(8, 0)},
        {"code beyond the image", image_with(5, 16, 16, 0x100, 64)},
        {"minimum above maximum", image_with(1, 17, 16, 0x100, 64)},
        {"an unbounded maximum takes all memory from a child", image_with(1, 16, 0xFFFF, 0x100, 64)},
        {"stack outside the block", image_with(1, 1, 1, 0x40, 64)},
    };
    for (const refusal_case& c : cases) {
        mz::load_descriptor d;
        std::string error;
        EXPECT_FALSE(mz::read_descriptor(c.image, &d, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The executables of the build: the file is as long as the header says, the
// monitor asks for exactly 768 paragraphs, the installer for a bounded block
// of at most a 64 KiB data segment, and SS:SP lies inside the block.
TEST(mz_write, executables_of_the_build)
{
    struct program {
        const char* name;
        bool fixed_768;
    } programs[] = {{"INSTALL.EXE", false}, {"INSTALLS.EXE", false}, {"ZEMWATCH.EXE", true}};
    for (const program& p : programs) {
        std::vector<uint8_t> exe = read_file(std::string(VELMORA_DOS_DIR) + "/" + p.name);
        ASSERT_GT(exe.size(), 64u) << p.name;
        EXPECT_EQ(0x5A4D, word(exe, 0)) << p.name;
        size_t pages = word(exe, 4), last = word(exe, 2);
        EXPECT_EQ(exe.size(), (pages - 1) * 512 + (last == 0 ? 512 : last)) << p.name;
        uint16_t min_extra = word(exe, 10), max_extra = word(exe, 12);
        size_t image = exe.size() - 32;
        if (p.fixed_768) {
            EXPECT_EQ(768, min_extra) << p.name;
            EXPECT_EQ(768, max_extra) << p.name;
        } else {
            EXPECT_LE(min_extra, max_extra) << p.name;
            EXPECT_NE(0xFFFF, max_extra) << p.name;
            size_t data = image - static_cast<size_t>(word(exe, 14)) * 16;
            EXPECT_LE(data + max_extra * 16u, 0x10000u) << p.name << ": no more than one data segment";
        }
        size_t block = (image + 15) / 16 * 16 + min_extra * 16u;
        EXPECT_LT(static_cast<size_t>(word(exe, 14)) * 16 + word(exe, 16), block) << p.name << ": SS:SP";
        EXPECT_EQ(0, word(exe, 6)) << p.name << ": no relocations";
    }
}

} // namespace
