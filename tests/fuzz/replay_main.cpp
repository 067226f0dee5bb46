// Runs a fuzz target over the files given (each one input), as the test
// suite replays the committed corpus and the inputs that once found faults.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/common/arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

const char usage[] = "usage: fuzz_NAME_replay INPUT...\n"
                     "       fuzz_NAME_replay -h | --help\n"
                     "\n"
                     "Runs the fuzz target over each INPUT, a file or a folder of files (one\n"
                     "input each); an INPUT that does not exist is passed over.\n"
                     "\n"
                     "Exit code: 0 when every input ran (a fault ends the program otherwise);\n"
                     "2 a wrong command line.\n";

} // namespace

int main(int argc, char** argv)
{
    if (tools::help_asked(argc, argv))
        return tools::answer_help(usage);
    if (const char* option = tools::first_option(argc, argv))
        return tools::usage_error(argv[0], std::string("unknown option ") + option, usage);
    int inputs = 0;
    for (int i = 1; i < argc; i++) {
        std::vector<std::filesystem::path> files;
        if (!std::filesystem::exists(argv[i]))
            continue; // a target without such inputs
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& e : std::filesystem::directory_iterator(argv[i]))
                files.push_back(e.path());
        } else {
            files.push_back(argv[i]);
        }
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            static const uint8_t none = 0; // an empty input still has an address, as libFuzzer gives it
            LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
            inputs++;
        }
    }
    std::fprintf(stderr, "%d inputs replayed\n", inputs);
    return 0;
}
