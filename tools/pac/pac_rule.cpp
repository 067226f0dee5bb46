// pac rule: the criteria rule that governs a file of the catalog's drive,
// found as the catalog's own lookup finds it. The path is a DOS path from
// the drive's root; "/" separates as "\" does, a drive letter must be the
// catalog's, and a host path into the drive's folder is taken from there.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "catalog/catalog.h"
#include "engine/engine.h"
#include "tools/pac/catalog_machine.h"
#include "tools/pac/subcommands.h"

namespace pac {

namespace {

std::string value_text(const uint8_t* p)
{
    int32_t v = static_cast<int32_t>(get_u32le(p));
    if (v == duration_marker_fd)
        return "0x7FFFFFFD";
    if (v == duration_marker_ff)
        return "0x7FFFFFFF";
    return std::to_string(v);
}

// The path, its drive, its directory and its name. The lookup ends the run
// through the catalog's report on a damaged catalog, leaving every frame
// between here and the run at once (destructors unrun): the texts live here,
// outside those frames, and are released when pac ends.
std::string path, directory, name, refusal;
char drive = 0; // the drive letter given, or 0

// A host path into the folder that stands for the catalog's drive (the
// catalog is its \ZEM) becomes the DOS path from the drive's root.
std::string from_host(const std::string& given, const std::string& catalog_dir)
{
    if (given.empty() || given[0] != '/')
        return given;
    std::error_code ec;
    std::string root = std::filesystem::weakly_canonical(std::filesystem::path(catalog_dir) / "..", ec).string();
    std::string full = std::filesystem::weakly_canonical(given, ec).string();
    if (ec || root.empty() || full.compare(0, root.size() + 1, root + "/") != 0)
        return given;
    return full.substr(root.size());
}

// True when every part of the path is a DOS name: 1 to 8 characters, and
// an extension of at most 3 after one dot.
bool dos_names(const std::string& p, std::string* bad)
{
    size_t from = 1;
    while (from <= p.size()) {
        size_t end = p.find('\\', from);
        std::string part = p.substr(from, end == std::string::npos ? std::string::npos : end - from);
        size_t dot = part.find('.');
        std::string base = part.substr(0, dot), ext = dot == std::string::npos ? "" : part.substr(dot + 1);
        if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) {
            *bad = part;
            return false;
        }
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return true;
}

// Upper case, "\" separators, the drive letter apart, from the root.
bool normalise(const std::string& given)
{
    path = given;
    drive = 0;
    for (char& c : path) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c == '/')
            c = '\\';
    }
    if (path.size() >= 2 && path[1] == ':') {
        drive = path[0];
        path = path.substr(2);
    }
    if (path.empty() || path[0] != '\\') // a path is taken from the root of the catalog's drive
        path = "\\" + path;
    std::string bad;
    if (path.size() > 1 && !dos_names(path, &bad)) {
        refusal = bad + " is not a DOS name (up to 8 characters, a dot, up to 3); a path whose "
                        "backslashes the shell took needs quotes: 'F:\\DATA\\X.DAT'";
        return false;
    }
    return true;
}

char catalog_drive()
{
    uint8_t key[2] = {1, 0};
    int32_t position = find_key(key_volume_kind_word, key);
    if (position == 0)
        return 0;
    uint8_t v[volume_record_size];
    report_engine_error(read_variable_record(file_asdb, position, v, sizeof v));
    return static_cast<char>(v[6]);
}

void show_rule()
{
    char letter = catalog_drive();
    if (drive != 0 && letter != 0 && drive != letter) {
        refusal = std::string(1, drive) + ": is not the catalog's drive, " + letter + ":";
        return;
    }
    // The directory is everything before the last "\" (the root for "\NAME").
    size_t cut = path.rfind('\\');
    directory = cut == 0 ? "\\" : path.substr(0, cut);
    name = path.substr(cut + 1);
    std::printf("looked up %s%s%s\n", letter ? std::string(1, letter).c_str() : "", letter ? ":" : "", path.c_str());
    load_rules_for_path(directory.c_str());
    const uint8_t* rule = find_rule(name.c_str());
    std::printf("file %s in directory %s\n", name.c_str(), directory.c_str());
    if (rule == nullptr) {
        std::printf("no rule governs it\n");
        return;
    }
    uint16_t id = get_u16le(rule + rule_directory);
    char text[13];
    extract_name12(rule + rule_name, text);
    long position = static_cast<long>(current_rule_position);
    const char* held = directory_path(id);
    std::printf("rule of directory %u %s\n", id, held ? held : "(not registered)");
    std::printf("  %s, specificity %d\n", text, static_cast<int16_t>(get_u16le(rule + rule_specificity)));
    std::printf("  values %s %s %s\n", value_text(rule + rule_duration_1).c_str(),
                value_text(rule + rule_duration_2).c_str(), value_text(rule + rule_duration_3).c_str());
    if (position != 0)
        std::printf("  found by name (rule at %ld)\n", position);
    else
        std::printf("  found by pattern\n");
}

} // namespace

int rule_command(int argc, char** argv)
{
    if (argc != 3)
        return usage_error("rule", "a catalog directory and a file path are needed");
    refusal.clear();
    if (!normalise(from_host(argv[2], argv[1]))) {
        std::fprintf(stderr, "pac rule: %s\n", refusal.c_str());
        return 2;
    }
    if (path == "\\") {
        std::fprintf(stderr, "pac rule: %s names a directory, not a file\n", argv[2]);
        return 2;
    }
    int code = with_catalog(argv[1], "rule", [] { show_rule(); });
    if (code == 0 && !refusal.empty()) {
        std::fprintf(stderr, "pac rule: %s\n", refusal.c_str());
        return 2;
    }
    return code;
}

} // namespace pac
