// pac rule: the criteria rule that governs a file of the catalog's drive,
// found as the catalog's own lookup finds it.
#include <cstdio>
#include <string>

#include "catalog/catalog.h"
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

void show_rule(const std::string& file_path)
{
    // The directory is everything before the last "\" (the root for "\NAME").
    // DOS names are matched without regard to case; the catalog holds them in upper case.
    std::string path = file_path;
    for (char& c : path)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (path.size() >= 2 && path[1] == ':')
        path = path.substr(2);
    if (path.empty() || path[0] != '\\') // a path is taken from the root of the catalog's drive
        path = "\\" + path;
    size_t cut = path.rfind('\\');
    std::string directory = cut == std::string::npos || cut == 0 ? "\\" : path.substr(0, cut);
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: pac rule CATALOG_DIR FILE_PATH\n");
        return 2;
    }
    std::string file_path = argv[2];
    return with_catalog(argv[1], "rule", [&] { show_rule(file_path); });
}

} // namespace pac
