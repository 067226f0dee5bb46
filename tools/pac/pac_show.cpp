// pac show: an Archive Catalog decoded for people: the configuration record
// field by field, the volume record, the directory table, the criteria rules
// of each directory, and the integrity check of the eight files.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "catalog/catalog.h"
#include "engine/check/check.h"
#include "engine/engine.h"
#include "tools/pac/catalog_machine.h"
#include "tools/pac/subcommands.h"

namespace pac {

namespace {


enum field_kind { byte_field, word_field, long_field, text_field, zero_field };

struct config_field {
    uint16_t offset;
    field_kind kind;
    uint16_t width;   // bytes of a text or zero field
    const char* name; // null: by offset only
};

const config_field config_fields[] = {
    {0, word_field, 2, nullptr},           {2, word_field, 2, "format_version"},
    {4, word_field, 2, "record_marker"},   {6, word_field, 2, nullptr},
    {8, word_field, 2, nullptr},           {10, byte_field, 1, nullptr},
    {11, byte_field, 1, nullptr},          {12, byte_field, 1, nullptr},
    {13, byte_field, 1, nullptr},          {14, word_field, 2, nullptr},
    {16, word_field, 2, "sched_start_min"}, {18, word_field, 2, "sched_end_min"},
    {20, word_field, 2, "sched_interval_min"}, {22, word_field, 2, "idle_threshold_sec"},
    {24, word_field, 2, "touch_rate_sec"}, {26, byte_field, 1, "sched_days"},
    {27, text_field, 40, "sched_command"}, {67, text_field, 40, "log_path"},
    {107, byte_field, 1, nullptr},         {108, byte_field, 1, nullptr},
    {109, byte_field, 1, nullptr},         {110, byte_field, 1, nullptr},
    {111, byte_field, 1, nullptr},         {112, zero_field, 2, nullptr},
    {114, word_field, 2, nullptr},         {116, zero_field, 12, nullptr},
    {128, word_field, 2, nullptr},         {130, zero_field, 12, nullptr},
    {142, word_field, 2, nullptr},         {144, zero_field, 38, nullptr},
    {182, long_field, 4, "created_time"},  {186, zero_field, 10, nullptr},
    {196, word_field, 2, nullptr},         {198, zero_field, 24, nullptr},
    {222, text_field, 23, "archive_id"},   {245, byte_field, 1, nullptr},
    {246, byte_field, 1, nullptr},         {247, byte_field, 1, nullptr},
    {248, byte_field, 1, nullptr},         {249, byte_field, 1, nullptr},
    {250, byte_field, 1, nullptr},         {251, byte_field, 1, nullptr},
    {252, zero_field, 20, nullptr},
};

std::string text_of(const uint8_t* p, size_t width)
{
    std::string s;
    for (size_t i = 0; i < width && p[i] != 0; i++)
        s += static_cast<char>(p[i]);
    return "\"" + s + "\"";
}

std::string value_of(const uint8_t* record, const config_field& f)
{
    const uint8_t* p = record + f.offset;
    char buf[64];
    switch (f.kind) {
    case byte_field:
        if (p[0] >= 0x20 && p[0] < 0x7F)
            std::snprintf(buf, sizeof buf, "%u '%c'", p[0], p[0]);
        else
            std::snprintf(buf, sizeof buf, "%u (0x%02X)", p[0], p[0]);
        return buf;
    case word_field:
        std::snprintf(buf, sizeof buf, "%u (0x%04X)", get_u16le(p), get_u16le(p));
        return buf;
    case long_field:
        std::snprintf(buf, sizeof buf, "%lu (0x%08lX)", static_cast<unsigned long>(get_u32le(p)),
                      static_cast<unsigned long>(get_u32le(p)));
        return buf;
    case text_field:
        return text_of(p, f.width);
    case zero_field:
        for (uint16_t i = 0; i < f.width; i++)
            if (p[i] != 0)
                return "not zero";
        return "zero";
    }
    return "";
}

void show_config()
{
    uint8_t record[config_record_size];
    report_engine_error(read_variable_record(file_asdb, config_record_position, record, sizeof record));
    std::printf("configuration record (ASDB.PAC at %ld, %u bytes):\n", static_cast<long>(config_record_position),
                config_record_size);
    for (const config_field& f : config_fields) {
        char where[32];
        std::snprintf(where, sizeof where, "%3u %s", f.offset,
                      f.kind == byte_field   ? "byte"
                      : f.kind == word_field ? "word"
                      : f.kind == long_field ? "long"
                                             : (std::to_string(f.width) + " bytes").c_str());
        std::printf("  %-14s %-20s %s\n", where, f.name ? f.name : "", value_of(record, f).c_str());
    }
}

void show_volume()
{
    uint8_t key[2] = {1, 0};
    int32_t position = find_key(key_volume_kind_word, key);
    if (position == 0) {
        std::printf("volume record: none under key 7\n");
        return;
    }
    uint8_t v[volume_record_size];
    report_engine_error(read_variable_record(file_asdb, position, v, sizeof v));
    std::printf("volume record (ASDB.PAC at %ld):\n", static_cast<long>(position));
    std::printf("    0 word           volume_kind          %u\n", get_u16le(v));
    std::printf("    2 word                                %u\n", get_u16le(v + 2));
    std::printf("    4 word                                %u\n", get_u16le(v + 4));
    std::printf("    6 byte           drive letter         '%c'\n", v[6]);
    std::printf("    7 9 bytes        archive_id           %s\n", text_of(v + 7, 9).c_str());
    std::printf("   16 13 bytes       volume label         %s\n", text_of(v + 16, 13).c_str());
    std::printf("   29 49 bytes       server_name          %s\n", text_of(v + 29, 49).c_str());
}

struct directory_row {
    std::string path;
    int parent = -1;     // from key 18; -1 when the path has none
    std::string leaf;
};

std::map<uint16_t, directory_row> read_directories()
{
    std::map<uint16_t, directory_row> rows;
    uint8_t key[key18_length];
    for (int32_t pos = first_key(key_directory_id, key); pos != 0; pos = next_key(key_directory_id, key)) {
        uint8_t record[directory_record_max];
        report_engine_error(read_variable_record(file_avpa, pos, record, sizeof record));
        record[directory_record_max - 1] = 0;
        rows[get_u16le(key)].path = reinterpret_cast<char*>(record + dir_path);
    }
    report_engine_error(engine_error);
    for (int32_t pos = first_key(key_directory_leaf, key); pos != 0; pos = next_key(key_directory_leaf, key)) {
        char leaf[13];
        directory_row& row = rows[get_u16le(key + 14)];
        row.parent = get_u16le(key);
        row.leaf = extract_name12(key + 2, leaf);
    }
    report_engine_error(engine_error);
    return rows;
}

void show_directories(const std::map<uint16_t, directory_row>& rows)
{
    std::printf("directories (%zu):\n  %5s %6s  %-12s  %s\n", rows.size(), "id", "parent", "leaf", "path");
    for (const auto& [id, row] : rows)
        std::printf("  %5u %6s  %-12s  %s\n", id, row.parent < 0 ? "-" : std::to_string(row.parent).c_str(),
                    row.leaf.c_str(), row.path.c_str());
}

std::string duration_text(int32_t v)
{
    if (v == duration_marker_fd)
        return "0x7FFFFFFD";
    if (v == duration_marker_ff)
        return "0x7FFFFFFF";
    return std::to_string(v);
}

void show_rules(const std::map<uint16_t, directory_row>& rows)
{
    std::printf("criteria rules:\n");
    uint8_t key[key19_length];
    int last = -1;
    for (int32_t pos = first_key(key_criteria, key); pos != 0; pos = next_key(key_criteria, key)) {
        uint8_t r[rule_record_size];
        report_engine_error(read_fixed_record(file_avfc, pos, r));
        uint16_t id = get_u16le(key);
        if (id != last) {
            auto row = rows.find(id);
            std::printf("  directory %u %s\n", id, row != rows.end() ? row->second.path.c_str() : "(not registered)");
            last = id;
        }
        bool pattern = true;
        for (int i = 0; i < name12_size; i++)
            pattern = pattern && key[2 + i] == 0;
        char text[13];
        std::printf("    %-7s %-12s  specificity %2d  %s %s %s  at %ld\n", pattern ? "pattern" : "name",
                    extract_name12(r + rule_name, text), static_cast<int16_t>(get_u16le(r + rule_specificity)),
                    duration_text(static_cast<int32_t>(get_u32le(r + rule_duration_1))).c_str(),
                    duration_text(static_cast<int32_t>(get_u32le(r + rule_duration_2))).c_str(),
                    duration_text(static_cast<int32_t>(get_u32le(r + rule_duration_3))).c_str(),
                    static_cast<long>(pos));
    }
    report_engine_error(engine_error);
}

// The integrity check of every file of the set; true when all are sound.
bool check_catalog(const std::string& dir)
{
    std::printf("check:\n");
    bool sound = true;
    for (uint16_t i = 0; i < catalog_file_count; i++) {
        std::string path = (std::filesystem::path(dir) / (catalog_files[i].name + 1)).string();
        std::vector<engine_check::finding> found = engine_check::check_file(path, engine_check::options());
        for (const engine_check::finding& f : found)
            std::printf("  %s\n", engine_check::describe(f).c_str());
        if (found.empty())
            std::printf("  %s: sound\n", catalog_files[i].name + 1);
        sound = sound && found.empty();
    }
    return sound;
}

} // namespace

int show_command(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pac show CATALOG_DIR\n");
        return 2;
    }
    int code = with_catalog(argv[1], "show", [] {
        show_config();
        show_volume();
        std::map<uint16_t, directory_row> rows = read_directories();
        show_directories(rows);
        show_rules(rows);
    });
    if (code != 0)
        return code;
    return check_catalog(argv[1]) ? 0 : 1;
}

} // namespace pac
