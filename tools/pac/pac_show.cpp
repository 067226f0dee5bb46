// pac show: an Archive Catalog decoded for people: the configuration record
// field by field with what each value means, the volume record, the
// directory table, the criteria rules as a table, the touch file, and the
// integrity check of the eight files; or all of it as one JSON object.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "engine/check/check.h"
#include "engine/engine.h"
#include "tools/pac/catalog_machine.h"
#include "tools/pac/check_json.h"
#include "tools/pac/subcommands.h"
#include "tools/pac/touch_file.h"

namespace pac {

namespace {

// ---- what the catalog holds, read on the simulated PC ----------------------

struct directory_row {
    std::string path;
    int parent = -1; // from key 18; -1 when the path has none
    std::string leaf;
};

struct rule_row {
    uint16_t directory = 0;
    bool pattern = true; // else a name rule
    std::string text;    // the name or pattern
    int16_t specificity = 0;
    int32_t values[3] = {};
    int32_t position = 0;
};

// An engine failure ends the run through the catalog's report, which leaves
// every frame between here and the run at once (destructors unrun): what the
// reading builds lives here, outside those frames, released when pac ends.
struct catalog_view {
    uint8_t config[config_record_size] = {};
    int32_t volume_position = 0; // 0: no volume record under key 7
    uint8_t volume[volume_record_size] = {};
    std::map<uint16_t, directory_row> directories;
    std::vector<rule_row> rules;
} view;

void read_config()
{
    report_engine_error(read_variable_record(file_asdb, config_record_position, view.config, sizeof view.config));
}

void read_volume()
{
    uint8_t key[2] = {1, 0};
    view.volume_position = find_key(key_volume_kind_word, key);
    if (view.volume_position != 0)
        report_engine_error(read_variable_record(file_asdb, view.volume_position, view.volume, sizeof view.volume));
}

void read_directories()
{
    uint8_t key[key18_length];
    for (int32_t pos = first_key(key_directory_id, key); pos != 0; pos = next_key(key_directory_id, key)) {
        uint8_t record[directory_record_max];
        report_engine_error(read_variable_record(file_avpa, pos, record, sizeof record));
        record[directory_record_max - 1] = 0;
        view.directories[get_u16le(key)].path = reinterpret_cast<char*>(record + dir_path);
    }
    report_engine_error(engine_error);
    for (int32_t pos = first_key(key_directory_leaf, key); pos != 0; pos = next_key(key_directory_leaf, key)) {
        char leaf[13];
        directory_row& row = view.directories[get_u16le(key + 14)];
        row.parent = get_u16le(key);
        row.leaf = extract_name12(key + 2, leaf);
    }
    report_engine_error(engine_error);
}

void read_rules()
{
    uint8_t key[key19_length];
    for (int32_t pos = first_key(key_criteria, key); pos != 0; pos = next_key(key_criteria, key)) {
        uint8_t r[rule_record_size];
        report_engine_error(read_fixed_record(file_avfc, pos, r));
        rule_row row;
        row.directory = get_u16le(key);
        for (int i = 0; i < name12_size; i++)
            row.pattern = row.pattern && key[2 + i] == 0;
        char text[13];
        row.text = extract_name12(r + rule_name, text);
        row.specificity = static_cast<int16_t>(get_u16le(r + rule_specificity));
        row.values[0] = static_cast<int32_t>(get_u32le(r + rule_duration_1));
        row.values[1] = static_cast<int32_t>(get_u32le(r + rule_duration_2));
        row.values[2] = static_cast<int32_t>(get_u32le(r + rule_duration_3));
        row.position = pos;
        view.rules.push_back(row);
    }
    report_engine_error(engine_error);
}

// ---- the configuration record's fields and what their values mean ------------

enum field_kind { byte_field, word_field, long_field, text_field, zero_field };

struct config_field {
    uint16_t offset;
    field_kind kind;
    uint16_t width;   // bytes of a text or zero field
    const char* name; // null: a field without a name
};

const config_field config_fields[] = {
    {0, word_field, 2, nullptr},
    {2, word_field, 2, "format_version"},
    {4, word_field, 2, "record_marker"},
    {6, word_field, 2, nullptr},
    {8, word_field, 2, nullptr},
    {10, byte_field, 1, nullptr},
    {11, byte_field, 1, nullptr},
    {12, byte_field, 1, nullptr},
    {13, byte_field, 1, nullptr},
    {14, word_field, 2, nullptr},
    {16, word_field, 2, "sched_start_min"},
    {18, word_field, 2, "sched_end_min"},
    {20, word_field, 2, "sched_interval_min"},
    {22, word_field, 2, "idle_threshold_sec"},
    {24, word_field, 2, "touch_rate_sec"},
    {26, byte_field, 1, "sched_days"},
    {27, text_field, 40, "sched_command"},
    {67, text_field, 40, "log_path"},
    {107, byte_field, 1, nullptr},
    {108, byte_field, 1, nullptr},
    {109, byte_field, 1, nullptr},
    {110, byte_field, 1, nullptr},
    {111, byte_field, 1, nullptr},
    {112, zero_field, 2, nullptr},
    {114, word_field, 2, nullptr},
    {116, zero_field, 12, nullptr},
    {128, word_field, 2, nullptr},
    {130, zero_field, 12, nullptr},
    {142, word_field, 2, nullptr},
    {144, zero_field, 38, nullptr},
    {182, long_field, 4, "created_time"},
    {186, zero_field, 10, nullptr},
    {196, word_field, 2, nullptr},
    {198, zero_field, 24, nullptr},
    {222, text_field, 23, "archive_id"},
    {245, byte_field, 1, nullptr},
    {246, byte_field, 1, nullptr},
    {247, byte_field, 1, nullptr},
    {248, byte_field, 1, nullptr},
    {249, byte_field, 1, nullptr},
    {250, byte_field, 1, nullptr},
    {251, byte_field, 1, nullptr},
    {252, zero_field, 20, nullptr},
};

std::string text_of(const uint8_t* p, size_t width)
{
    std::string s;
    for (size_t i = 0; i < width && p[i] != 0; i++)
        s += static_cast<char>(p[i]);
    return s;
}

std::string clock_of_minutes(unsigned minutes)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u:%02u", minutes / 60 % 100, minutes % 60);
    return buf;
}

std::string days_of(uint8_t d)
{
    static const char* names[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    if (d == 0xFF)
        return "every day";
    if (!(d & 0x80))
        return d < 7 ? std::string("day ") + std::to_string(d) + ", " + names[d]
                     : "day " + std::to_string(d) + ", no day";
    std::string s;
    for (int day = 0; day < 7; day++) // Sunday is bit 6, Saturday bit 0
        if (d & (0x40 >> day))
            s += (s.empty() ? "" : ", ") + std::string(names[day]);
    return s.empty() ? "no day" : s;
}

std::string utc_of(uint32_t seconds)
{
    time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    char buf[40];
    if (gmtime_r(&t, &tm) == nullptr || std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm) == 0)
        return "";
    return buf;
}

// What a field's value means, or empty.
std::string meaning_of(const config_field& f, const uint8_t* record)
{
    const uint8_t* p = record + f.offset;
    switch (f.offset) {
    case 2:
        return get_u16le(p) == 2 ? "this format" : get_u16le(p) == 1 ? "the earlier format" : "unknown format";
    case 4:
        return get_u16le(p) == 0xBAD0 ? "the marker" : "not the marker 0xBAD0";
    case 16:
    case 18:
        return clock_of_minutes(get_u16le(p)) + ", minutes after midnight";
    case 20:
        return get_u16le(p) == 0 ? "minutes; 0: the scheduler never types" : "minutes a slot";
    case 22:
        return "idle seconds before the scheduler types";
    case 24:
        return "seconds between writes of the touch file";
    case 26:
        return days_of(p[0]);
    case 27:
        return "typed by the monitor's scheduler";
    case 110:
        return p[0] == 'y' ? "network edition" : p[0] == 'n' ? "stand-alone edition" : "";
    case 128:
        return get_u16le(p) == (get_u32le(record + 182) >> 16) ? "upper 16 bits of created_time" : "";
    case 182:
        return utc_of(get_u32le(p));
    }
    return f.name == nullptr && f.kind != zero_field ? "a setting of the archiving programs" : "";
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
        return "\"" + text_of(p, f.width) + "\"";
    case zero_field:
        for (uint16_t i = 0; i < f.width; i++)
            if (p[i] != 0)
                return "not zero";
        return "zero";
    }
    return "";
}

std::string where_of(const config_field& f)
{
    char where[32];
    std::snprintf(where, sizeof where, "%3u %s", f.offset,
                  f.kind == byte_field   ? "byte"
                  : f.kind == word_field ? "word"
                  : f.kind == long_field ? "long"
                                         : (std::to_string(f.width) + " bytes").c_str());
    return where;
}

void show_config()
{
    std::printf("configuration record (ASDB.PAC at %ld, %u bytes):\n", static_cast<long>(config_record_position),
                config_record_size);
    std::printf("  %-14s %-20s %-22s %s\n", "offset", "field", "value", "meaning");
    for (const config_field& f : config_fields)
        std::printf("  %-14s %-20s %-22s %s\n", where_of(f).c_str(), f.name ? f.name : "",
                    value_of(view.config, f).c_str(), meaning_of(f, view.config).c_str());
}

// ---- volume record -------------------------------------------------------------

std::string volume_kind_meaning(uint16_t kind)
{
    return kind == 20 ? "a NetWare drive" : kind == 2 ? "not a NetWare drive" : "unknown";
}

void show_volume()
{
    if (view.volume_position == 0) {
        std::printf("volume record: none under key 7\n");
        return;
    }
    const uint8_t* v = view.volume;
    std::printf("volume record (ASDB.PAC at %ld):\n", static_cast<long>(view.volume_position));
    std::printf("    0 word           volume_kind          %-10u %s\n", get_u16le(v),
                volume_kind_meaning(get_u16le(v)).c_str());
    std::printf("    2 word                                %-10u the key under key 8\n", get_u16le(v + 2));
    std::printf("    4 word                                %-10u the key under key 7\n", get_u16le(v + 4));
    std::printf("    6 byte           drive letter         '%c'\n", v[6]);
    std::printf("    7 9 bytes        archive_id           \"%s\"\n", text_of(v + 7, 9).c_str());
    std::printf("   16 13 bytes       volume label         \"%s\"\n", text_of(v + 16, 13).c_str());
    std::printf("   29 49 bytes       server_name          \"%s\"%s\n", text_of(v + 29, 49).c_str(),
                v[29] ? "" : " (not a NetWare drive)");
}

// ---- directories ---------------------------------------------------------------

// The volume path (ARCHIVE:SERVER\LABEL) is registered like a directory,
// so it and the partial paths the registration derives stand in the table.
std::string directory_note(const directory_row& row)
{
    if (row.path.empty() || row.path[0] == '\\')
        return "";
    if (row.path.size() == 1)
        return "(volume path: the parent of a path without \\ after its first character is that character)";
    if (row.path.find('\\') == std::string::npos)
        return "(volume path, ARCHIVE:SERVER or ARCHIVE:LABEL: its leaf is all but the first character)";
    return "(volume path, ARCHIVE:SERVER\\LABEL)";
}

void show_directories()
{
    std::printf("directories (%zu):\n  %5s %6s  %-12s  %s\n", view.directories.size(), "id", "parent", "leaf", "path");
    for (const auto& [id, row] : view.directories) {
        std::string note = directory_note(row);
        std::printf("  %5u %6s  %-12s  %s%s%s\n", id, row.parent < 0 ? "-" : std::to_string(row.parent).c_str(),
                    row.leaf.c_str(), row.path.c_str(), note.empty() ? "" : "  ", note.c_str());
    }
}

// ---- rules -----------------------------------------------------------------------

std::string duration_text(int32_t v)
{
    if (v == duration_marker_fd)
        return "0x7FFFFFFD marker";
    if (v == duration_marker_ff)
        return "0x7FFFFFFF marker";
    if (v == duration_marker_none)
        return "-1 marker";
    const int32_t week = 604800, day = 86400;
    if (v > 0 && v % week == 0)
        return std::to_string(v) + " s (" + std::to_string(v / week) + (v == week ? " week)" : " weeks)");
    if (v > 0 && v % day == 0)
        return std::to_string(v) + " s (" + std::to_string(v / day) + (v == day ? " day)" : " days)");
    return std::to_string(v) + " s";
}

std::string path_of(uint16_t id)
{
    auto row = view.directories.find(id);
    return row != view.directories.end() ? row->second.path : "(id " + std::to_string(id) + ", not registered)";
}

void show_rules()
{
    std::printf("criteria rules (%zu), in key order (pattern rules by rising specificity, then name rules):\n",
                view.rules.size());
    std::printf("  %-16s %-7s %-12s %11s  %-20s %-20s %-20s %s\n", "directory", "kind", "pattern/name", "specificity",
                "duration_1", "duration_2", "duration_3", "at");
    for (const rule_row& r : view.rules)
        std::printf("  %-16s %-7s %-12s %11d  %-20s %-20s %-20s %ld\n", path_of(r.directory).c_str(),
                    r.pattern ? "pattern" : "name", r.text.c_str(), r.specificity, duration_text(r.values[0]).c_str(),
                    duration_text(r.values[1]).c_str(), duration_text(r.values[2]).c_str(),
                    static_cast<long>(r.position));
    std::printf("  durations are seconds; 0x7FFFFFFD, 0x7FFFFFFF and -1 are markers, three distinct special values\n"
                "  that the product's archiving programs read (this system writes them and never compares them).\n"
                "  A name rule governs only the file of that very name in its own directory; a pattern rule\n"
                "  governs matching names there and in every directory below.\n");
}

// ---- touch file and check ----------------------------------------------------------

bool touch_present = false;
touch_summary touch;

void read_touch(const std::string& dir)
{
    std::vector<uint8_t> bitmap;
    uint64_t size = 0;
    std::string file = (std::filesystem::path(dir) / touch_file_name).string();
    touch_present = std::filesystem::exists(file);
    if (touch_present && read_touch_file(file, &bitmap, &size))
        touch = summarize_touch(bitmap, size);
    else if (touch_present)
        touch = touch_summary{size};
}

void show_touch()
{
    if (!touch_present) {
        std::printf("touch file: no ASFT.PAC (the monitors create it with their first write)\n");
        return;
    }
    if (touch.file_size < touch_bitmap_size) {
        std::printf("touch file ASFT.PAC: %llu bytes, too short for the 4096-byte bitmap\n",
                    static_cast<unsigned long long>(touch.file_size));
        return;
    }
    std::printf("touch file ASFT.PAC: %llu bytes, %u of 32768 bits set (fill %.2f%%); a path never opened\n"
                "  shows as touched with probability %.2g (its four bits all set)\n",
                static_cast<unsigned long long>(touch.file_size), touch.bits_set, 100 * touch.fill,
                touch.false_positive);
}

struct file_check {
    std::string name;
    std::vector<engine_check::finding> found;
};
std::vector<file_check> checks;

bool check_catalog(const std::string& dir)
{
    bool sound = true;
    for (uint16_t i = 0; i < catalog_file_count; i++) {
        std::string path = (std::filesystem::path(dir) / (catalog_files[i].name + 1)).string();
        checks.push_back({catalog_files[i].name + 1, engine_check::check_file(path, engine_check::options())});
        sound = sound && checks.back().found.empty();
    }
    return sound;
}

void show_check()
{
    std::printf("check:\n");
    for (const file_check& c : checks) {
        for (const engine_check::finding& f : c.found)
            std::printf("  %s\n", engine_check::describe(f).c_str());
        if (c.found.empty())
            std::printf("  %s: sound\n", c.name.c_str());
    }
}

// ---- JSON --------------------------------------------------------------------------

void json_config(json& j)
{
    j.key("configuration");
    j.open('{');
    j.field("position", config_record_position);
    j.key("fields");
    j.open('[');
    for (const config_field& f : config_fields) {
        const uint8_t* p = view.config + f.offset;
        j.open('{');
        j.field("offset", f.offset);
        j.field("width", f.width);
        if (f.name)
            j.field("name", f.name);
        else
            j.key("name"), j.null();
        j.key("value");
        switch (f.kind) {
        case byte_field:
            j.number(p[0]);
            break;
        case word_field:
            j.number(get_u16le(p));
            break;
        case long_field:
            j.number(get_u32le(p));
            break;
        case text_field:
            j.text(text_of(p, f.width));
            break;
        case zero_field:
            j.boolean(value_of(view.config, f) == "zero");
            break;
        }
        std::string meaning = meaning_of(f, view.config);
        if (!meaning.empty())
            j.field("meaning", meaning);
        j.close('}');
    }
    j.close(']');
    j.close('}');
}

void json_volume(json& j)
{
    j.key("volume");
    if (view.volume_position == 0) {
        j.null();
        return;
    }
    const uint8_t* v = view.volume;
    j.open('{');
    j.field("position", view.volume_position);
    j.field("volume_kind", get_u16le(v));
    j.field("volume_kind_meaning", volume_kind_meaning(get_u16le(v)));
    j.field("key_8_word", get_u16le(v + 2));
    j.field("key_7_word", get_u16le(v + 4));
    j.field("drive", std::string(1, static_cast<char>(v[6])));
    j.field("archive_id", text_of(v + 7, 9));
    j.field("label", text_of(v + 16, 13));
    j.field("server_name", text_of(v + 29, 49));
    j.close('}');
}

void json_directories(json& j)
{
    j.key("directories");
    j.open('[');
    for (const auto& [id, row] : view.directories) {
        j.open('{');
        j.field("id", id);
        j.key("parent");
        if (row.parent < 0)
            j.null();
        else
            j.number(row.parent);
        j.field("leaf", row.leaf);
        j.field("path", row.path);
        j.key("volume_path");
        j.boolean(!row.path.empty() && row.path[0] != '\\');
        j.close('}');
    }
    j.close(']');
}

void json_rules(json& j)
{
    j.key("rules");
    j.open('[');
    for (const rule_row& r : view.rules) {
        j.open('{');
        j.field("directory_id", r.directory);
        j.field("directory", path_of(r.directory));
        j.field("kind", r.pattern ? "pattern" : "name");
        j.field("name", r.text);
        j.field("specificity", r.specificity);
        j.key("durations");
        j.open('[');
        for (int32_t v : r.values)
            j.number(v);
        j.close(']');
        j.field("position", r.position);
        j.close('}');
    }
    j.close(']');
}

void json_rest(json& j)
{
    if (touch_present) {
        j.key("touch");
        j.open('{');
        j.field("size", static_cast<int64_t>(touch.file_size));
        j.field("bits_set", touch.bits_set);
        j.key("fill");
        j.real(touch.fill);
        j.key("false_positive_rate");
        j.real(touch.false_positive);
        j.close('}');
    }
    j.key("check");
    j.open('[');
    for (const file_check& c : checks)
        json_file_check(j, c.name, c.found);
    j.close(']');
}

} // namespace

int show_command(int argc, char** argv)
{
    bool as_json = argc == 3 && std::strcmp(argv[1], "--json") == 0;
    if (argc != 2 && !as_json)
        return usage_error("show", argc < 2 ? "a catalog directory is needed" : "one catalog directory at most");
    const std::string dir = argv[argc - 1];
    int code = with_catalog(dir, "show", [] {
        read_config();
        read_volume();
        read_directories();
        read_rules();
    });
    if (code != 0)
        return code;
    read_touch(dir);
    bool sound = check_catalog(dir);
    if (as_json) {
        json j;
        j.open('{');
        json_config(j);
        json_volume(j);
        json_directories(j);
        json_rules(j);
        json_rest(j);
        j.close('}');
        std::printf("%s\n", j.str().c_str());
    } else {
        show_config();
        show_volume();
        show_directories();
        show_rules();
        show_touch();
        show_check();
    }
    return sound ? 0 : 1;
}

} // namespace pac
