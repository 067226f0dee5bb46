// pac check: the integrity checker over engine files; exit 0 when every
// file is sound, 1 when any is not, 2 for unusable arguments.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <string>
#include <vector>

#include "engine/check/check.h"
#include "tools/pac/subcommands.h"

namespace pac {

int check_command(int argc, char** argv)
{
    engine_check::options o;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--after-fault") == 0) {
            o.after_fault = true;
        } else if (std::strcmp(argv[i], "--handed-out") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long v = std::strtol(argv[++i], &end, 0);
            if (*end != '\0' || v <= 0 || v > INT32_MAX) { // a record position is an int32_t
                std::fprintf(stderr, "pac check: bad position %s\n", argv[i]);
                return 2;
            }
            o.handed_out.insert(static_cast<int32_t>(v));
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "pac check: unknown option %s\n", argv[i]);
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: pac check [--after-fault] [--handed-out POS]... FILE...\n");
        return 2;
    }
    bool sound = true;
    for (const std::string& f : files) {
        std::vector<engine_check::finding> found;
        try {
            found = engine_check::check_file(f, o);
        } catch (const std::ios_base::failure&) { // opens, but its bytes cannot be read (a directory)
            found = {engine_check::finding{f, 0, "cannot be read"}};
        }
        for (const engine_check::finding& x : found)
            std::printf("%s\n", engine_check::describe(x).c_str());
        if (found.empty())
            std::printf("%s: sound\n", f.c_str());
        sound = sound && found.empty();
    }
    return sound ? 0 : 1;
}

} // namespace pac
