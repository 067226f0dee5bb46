// pac check: the integrity checker over engine files; exit 0 when every
// file is sound, 1 when any is not, 2 for unusable arguments. The touch
// file, which has no header, is known by its name and checked for its size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ios>
#include <string>
#include <vector>

#include "engine/check/check.h"
#include "tools/pac/check_json.h"
#include "tools/pac/subcommands.h"
#include "tools/pac/touch_file.h"

namespace pac {

namespace {

std::vector<engine_check::finding> check_touch_file(const std::string& f)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(f, ec))
        return {engine_check::finding{f, 0, "cannot be read"}};
    uintmax_t size = std::filesystem::file_size(f, ec);
    if (ec)
        return {engine_check::finding{f, 0, "cannot be read"}};
    if (size < touch_bitmap_size)
        return {engine_check::finding{f, static_cast<int64_t>(size),
                                      "touch bitmap of " + std::to_string(size) + " bytes, expected 4096 or more"}};
    return {};
}

std::vector<engine_check::finding> check_one(const std::string& f, const engine_check::options& o)
{
    if (is_touch_file(f))
        return check_touch_file(f);
    try {
        return engine_check::check_file(f, o);
    } catch (const std::ios_base::failure&) { // opens, but its bytes cannot be read (a directory)
        return {engine_check::finding{f, 0, "cannot be read"}};
    }
}

} // namespace

int check_command(int argc, char** argv)
{
    engine_check::options o;
    std::vector<std::string> files;
    bool as_json = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--after-fault") == 0) {
            o.after_fault = true;
        } else if (std::strcmp(argv[i], "--json") == 0) {
            as_json = true;
        } else if (std::strcmp(argv[i], "--handed-out") == 0) {
            if (i + 1 == argc)
                return usage_error("check", "--handed-out needs a position");
            char* end = nullptr;
            long v = std::strtol(argv[++i], &end, 0);
            if (*end != '\0' || v <= 0 || v > INT32_MAX) // a record position is an int32_t
                return usage_error("check", std::string("bad position ") + argv[i]);
            o.handed_out.insert(static_cast<int32_t>(v));
        } else if (argv[i][0] == '-') {
            return usage_error("check", std::string("unknown option ") + argv[i]);
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty())
        return usage_error("check", "no file given");
    bool sound = true;
    json j;
    j.open('{');
    j.key("files");
    j.open('[');
    for (const std::string& f : files) {
        std::vector<engine_check::finding> found = check_one(f, o);
        sound = sound && found.empty();
        if (as_json) {
            json_file_check(j, f, found);
            continue;
        }
        for (const engine_check::finding& x : found)
            std::printf("%s\n", engine_check::describe(x).c_str());
        if (found.empty())
            std::printf("%s: sound\n", f.c_str());
    }
    j.close(']');
    j.close('}');
    if (as_json)
        std::printf("%s\n", j.str().c_str());
    return sound ? 0 : 1;
}

} // namespace pac
