// replay_log: a write log of the simulated PC replayed onto host directories
// as a power cut after its first N changes could leave them:
//   replay_log LOG N whole|none|half X=DIR...
// (the change after the first N whole, not at all, or half its bytes).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/common/arguments.h"
#include "tools/replay/write_log_replay.h"

namespace {

// Checks the whole command line before touching the log, then reads the log into memory and
// applies it to the drive directories. Wrong arguments end through the usage helper, while a
// failed read or change prints its error and returns 1.
const char usage[] = "usage: replay_log LOG N whole|none|half X=DIR...\n"
                     "       replay_log -h | --help\n"
                     "\n"
                     "Replays the write log LOG of the simulated PC onto host directories as a\n"
                     "power cut after its first N changes could leave them: the change after\n"
                     "them whole, not at all, or half its bytes. Each X=DIR says which host\n"
                     "directory is drive X.\n"
                     "\n"
                     "Exit codes: 0 replayed; 1 the log not read or a change not made; 2 a wrong\n"
                     "command line.\n";

} // namespace

int main(int argc, char** argv)
{
    if (tools::help_asked(argc, argv))
        return tools::answer_help(usage);
    if (const char* option = tools::first_option(argc, argv))
        return tools::usage_error("replay_log", std::string("unknown option ") + option, usage);
    if (argc < 5)
        return tools::usage_error("replay_log", "", usage);
    char* end = nullptr;
    // strtoull leaves end at the first character it did not take, so 12x is caught below. It would
    // also accept -1 and wrap it to a huge count, which is why the first character is tested for a
    // minus sign.
    unsigned long long n = std::strtoull(argv[2], &end, 10);
    replay::cut how = replay::cut::whole;
    if (std::strcmp(argv[3], "none") == 0)
        how = replay::cut::none;
    else if (std::strcmp(argv[3], "half") == 0)
        how = replay::cut::half;
    else if (std::strcmp(argv[3], "whole") != 0)
        end = argv[3];
    if (*end != '\0' || argv[2][0] == '-')
        return tools::usage_error("replay_log", "expected a count and whole, none or half", usage);
    std::map<char, std::string> drives;
    for (int i = 4; i < argc; i++) {
        // Three characters are the least that hold a letter, the equals sign and a directory, so
        // C= alone is refused.
        if (std::strlen(argv[i]) < 3 || argv[i][1] != '=')
            return tools::usage_error("replay_log", std::string("expected X=DIR, not ") + argv[i], usage);
        // Clearing bit 0x20 makes the letter upper case (c, 0x63, becomes C, 0x43). A drive given
        // twice keeps the later directory.
        drives[static_cast<char>(argv[i][0] & ~0x20)] = argv[i] + 2;
    }
    std::vector<replay::change> changes;
    std::string error;
    // The order matters: a log that fails to read stops here, before any change reaches the
    // directories.
    if (!replay::read_log(argv[1], &changes, &error) || !replay::apply(changes, n, how, drives, &error)) {
        std::fprintf(stderr, "replay_log: %s\n", error.c_str());
        return 1;
    }
    // A count past the end is shown as the log's length: N = 7 with 5 changes prints 5 of 5, the
    // next (none).
    std::printf("%llu of %zu changes replayed, the next %s\n", n < changes.size() ? n : changes.size(), changes.size(),
                n < changes.size() ? argv[3] : "(none)");
    return 0;
}
