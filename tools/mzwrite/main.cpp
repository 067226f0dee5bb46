// mzwrite IMAGE OUTPUT: wraps a linked flat image of a DOS program of the
// system into an MZ executable; the header comes from the image's load
// descriptor. Exit 0, 1 with a message, 2 for a wrong command line.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/common/arguments.h"
#include "tools/mzwrite/mz_header.h"

namespace {

const char usage[] = "usage: mzwrite IMAGE OUTPUT\n"
                     "       mzwrite -h | --help\n"
                     "\n"
                     "Wraps IMAGE, the linked flat image of a DOS program of the system, into\n"
                     "the MZ executable OUTPUT, its header made from the image's load descriptor.\n"
                     "\n"
                     "Exit codes: 0 written; 1 IMAGE not read, without a load descriptor, or\n"
                     "OUTPUT not written; 2 a wrong command line.\n";

} // namespace

int main(int argc, char** argv)
{
    if (tools::help_asked(argc, argv))
        return tools::answer_help(usage);
    if (const char* option = tools::first_option(argc, argv))
        return tools::usage_error("mzwrite", std::string("unknown option ") + option, usage);
    if (argc != 3)
        return tools::usage_error("mzwrite", "", usage);
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mzwrite: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    mz::load_descriptor d;
    std::string error;
    if (!mz::read_descriptor(image, &d, &error)) {
        std::fprintf(stderr, "mzwrite: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<uint8_t> header = mz::make_header(d, image.size());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "mzwrite: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
