// pac touched CATALOG_DIR PATH: whether the touch file holds a path.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "tools/pac/subcommands.h"
#include "tools/pac/touch_file.h"

namespace pac {

int touched_command(int argc, char** argv)
{
    if (argc != 3)
        return usage_error("touched", "a catalog directory and a path are needed");
    std::string file = (std::filesystem::path(argv[1]) / touch_file_name).string();
    std::vector<uint8_t> bitmap;
    uint64_t size = 0;
    if (!std::filesystem::exists(file)) {
        std::fprintf(stderr, "pac touched: no %s in %s (no monitor has written it yet)\n", touch_file_name, argv[1]);
        return 2;
    }
    if (!read_touch_file(file, &bitmap, &size)) {
        std::fprintf(stderr, "pac touched: %s cannot be read as a %zu-byte bitmap\n", file.c_str(), touch_bitmap_size);
        return 2;
    }
    bool touched = path_touched(bitmap, touch_path_of(argv[2]));
    std::printf("%s\n", touched ? "touched" : "not touched");
    return touched ? 0 : 1;
}

} // namespace pac
