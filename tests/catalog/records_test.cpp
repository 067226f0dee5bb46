// Byte images of the catalog's own records: 12-byte name fields, the
// configuration record, the volume record and the volume path.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "catalog/catalog.h"

namespace {

TEST(name_field, copies_up_to_twelve_bytes_and_extracts_terminated)
{
    struct {
        const char* text;
        std::vector<uint8_t> field;
        const char* back;
    } cases[] = {
        {"AUTOEXEC.BAT", {'A', 'U', 'T', 'O', 'E', 'X', 'E', 'C', '.', 'B', 'A', 'T'}, "AUTOEXEC.BAT"},
        {"ZEM", {'Z', 'E', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0}, "ZEM"},
        {"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
        {"LONGDIRECTORYNAME", {'L', 'O', 'N', 'G', 'D', 'I', 'R', 'E', 'C', 'T', 'O', 'R'}, "LONGDIRECTOR"},
    };
    for (const auto& c : cases) {
        uint8_t field[14];
        std::memset(field, 0xEE, sizeof field);
        EXPECT_EQ(copy_name12(c.text, field + 1), c.text);
        EXPECT_EQ(std::vector<uint8_t>(field + 1, field + 13), c.field) << c.text;
        EXPECT_EQ(field[0], 0xEE);
        EXPECT_EQ(field[13], 0xEE) << "wrote past the field for " << c.text;
        char out[14];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(extract_name12(field + 1, out), out);
        EXPECT_STREQ(out, c.back);
        EXPECT_EQ(out[13], 'x');
        EXPECT_STREQ(extract_name12(field + 1, nullptr), c.back);
    }
}

// The record as a map of offset -> byte for every nonzero byte.
std::map<int, uint8_t> nonzero(const uint8_t* p, size_t n)
{
    std::map<int, uint8_t> m;
    for (size_t i = 0; i < n; i++)
        if (p[i] != 0)
            m[static_cast<int>(i)] = p[i];
    return m;
}

void text_at(std::map<int, uint8_t>& m, int offset, const char* text)
{
    for (int i = 0; text[i] != '\0'; i++)
        m[offset + i] = static_cast<uint8_t>(text[i]);
}

TEST(config_record, every_field_and_nothing_else)
{
    std::map<int, uint8_t> want = {
        {0, 1},     {2, 2},      {4, 0xD0},   {5, 0xBA},   {8, 0xF0},   {9, 0x03},  {10, 2},     {11, 1},
        {13, 'y'},  {16, 0x38},  {17, 0x04},  {18, 0x56},  {19, 0x04},  {22, 0x84}, {23, 0x03},  {24, 10},
        {26, 0xFF}, {107, 1},    {108, 7},    {109, 'e'},  {110, 'y'},  {114, 1},   {128, 0x34}, {129, 0x12},
        {142, 3},   {182, 0x78}, {183, 0x56}, {184, 0x34}, {185, 0x12}, {196, 55},  {245, 'y'},  {246, 'n'},
        {247, 'p'}, {248, 'n'},  {249, 'y'},  {250, 'n'},  {251, 'n'},
    };
    text_at(want, 27, "zem2tape /a /q");
    text_at(want, 67, "F:\\ZEM\\zem_log");
    text_at(want, 222, "ABC123");

    uint8_t record[config_record_size + 1];
    record[config_record_size] = 0xEE;
    build_config_record(record, "ABC123", "F:\\ZEM", true, 0x12345678);
    EXPECT_EQ(nonzero(record, config_record_size), want);
    EXPECT_EQ(record[config_record_size], 0xEE);

    build_config_record(record, "ABC123", "F:\\ZEM", false, 0x12345678);
    EXPECT_EQ(record[110], 'n');
}

TEST(volume_record, drive_label_archive_id_and_server)
{
    struct {
        bool netware;
        const char* label;
        const char* server;
        uint8_t kind;
    } cases[] = {
        {true, "SYS", "ONE", 20},
        {false, "DATA", "", 2},
        {false, "", "", 2},
        {true, "ARCHIVEDISK", "A-VERY-LONG-SERVER-NAME-OF-FORTY-SEVEN-CHARS-XY", 20},
    };
    for (const auto& c : cases) {
        std::map<int, uint8_t> want = {{0, c.kind}, {2, 1}, {4, 1}, {6, 'F'}};
        text_at(want, 7, "ABC");
        text_at(want, 16, c.label);
        text_at(want, 29, c.server);
        uint8_t record[volume_record_size];
        build_volume_record(record, 'F', "ABC", c.label, c.netware, c.server);
        EXPECT_EQ(nonzero(record, sizeof record), want) << c.label;
    }
}

TEST(volume_path, server_part_only_with_a_server)
{
    struct {
        const char* server;
        const char* label;
        const char* path;
    } cases[] = {
        {"ONE", "SYS", "ABC:ONE\\SYS"},
        {"", "DATA", "ABC:DATA"},
        {"", "", "ABC:"},
        {"ONE", "", "ABC:ONE\\"},
    };
    for (const auto& c : cases) {
        char out[128];
        build_volume_path(out, "ABC", c.server, c.label);
        EXPECT_STREQ(out, c.path);
    }
}

} // namespace
