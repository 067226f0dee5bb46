// fatimage [--diskette] [--label NAME] [--free BYTES] FOLDER IMAGE: a FAT
// image of a host folder as dosrun makes one for DOSBox (entries in the
// simulated PC's order, its date and time words, phantoms' 62 seconds
// included). A hard-disk image's cylinder count goes to standard output.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/common/arguments.h"
#include "tools/dosrun/fat_image.h"

namespace {

constexpr int exit_failed = 1;

const char* const usage_text = "usage: fatimage [--diskette] [--label NAME] [--free BYTES] FOLDER IMAGE\n"
                               "       fatimage -h | --help\n"
                               "\n"
                               "Writes IMAGE, a FAT image holding what FOLDER holds, as dosrun makes one\n"
                               "for DOSBox: each directory's entries in the order the simulated PC lists\n"
                               "them, with its attributes and DOS date and time words (the folder's\n"
                               "metadata file, else the host's), in both the write and creation fields.\n"
                               "\n"
                               "  --diskette     a 1.44 MB (or 2.88 MB) diskette image; default a\n"
                               "                 partitioned hard disk (FAT12 or FAT16)\n"
                               "  --label NAME   the volume label, up to 11 characters\n"
                               "  --free BYTES   hard disk: free bytes after the folder is in\n"
                               "                 (default 16 MiB)\n"
                               "  -h, --help     this text\n"
                               "\n"
                               "A hard-disk image's cylinders (16 heads of 63 sectors, for DOSBox's\n"
                               "imgmount -size 512,63,16,N) go to standard output as one number.\n"
                               "Exit code: 0 done; 1 no such folder, the folder does not fit or the\n"
                               "image cannot be written (said on standard error); 2 a wrong command line.\n";

int refuse(const std::string& why) { return tools::usage_error("fatimage", why, usage_text); }

bool parse_bytes(const char* s, uint64_t* out)
{
    char* end = nullptr;
    unsigned long long v = std::strtoull(s, &end, 10);
    if (end == s || *end != '\0' || s[0] == '-')
        return false;
    *out = v;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (tools::help_asked(argc, argv))
        return tools::answer_help(usage_text);
    dosrun::image_request request;
    request.diskette = false;
    std::string paths[2];
    int given = 0;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--diskette") {
            request.diskette = true;
            continue;
        }
        if (a == "--label" || a == "--free") {
            if (i + 1 >= argc)
                return refuse(a + " needs a value");
            const char* v = argv[++i];
            uint64_t bytes = 0;
            if (a == "--label" && std::string(v).size() > 11)
                return refuse(std::string("a label has at most 11 characters: ") + v);
            if (a == "--label")
                request.label = v;
            else if (!parse_bytes(v, &bytes))
                return refuse(std::string("--free takes a number of bytes, not ") + v);
            else
                request.free = bytes;
            continue;
        }
        if (a.rfind("--", 0) == 0)
            return refuse("unknown option " + a);
        if (given == 2)
            return refuse("one FOLDER and one IMAGE");
        paths[given++] = a;
    }
    if (given != 2)
        return refuse("FOLDER and IMAGE are needed");
    if (request.diskette && request.free)
        return refuse("a diskette has its own size: --free is for a hard disk");
    if (!std::filesystem::is_directory(paths[0])) {
        std::fprintf(stderr, "fatimage: no folder %s\n", paths[0].c_str());
        return exit_failed;
    }
    dosrun::image_shape shape;
    std::string error;
    if (!dosrun::build_image(paths[0], request, paths[1], &shape, &error)) {
        std::fprintf(stderr, "fatimage: %s\n", error.c_str());
        return exit_failed;
    }
    if (!request.diskette)
        std::printf("%u\n", shape.cylinders);
    return 0;
}
