// replay_log: a write log of the simulated PC replayed onto host directories
// as a power cut after its first N changes could leave them:
//   replay_log LOG N whole|none|half X=DIR...
// (the change after the first N whole, not at all, or half its bytes).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/replay/write_log_replay.h"

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: replay_log LOG N whole|none|half X=DIR...\n");
        return 2;
    }
    char* end = nullptr;
    unsigned long long n = std::strtoull(argv[2], &end, 10);
    replay::cut how = replay::cut::whole;
    if (std::strcmp(argv[3], "none") == 0)
        how = replay::cut::none;
    else if (std::strcmp(argv[3], "half") == 0)
        how = replay::cut::half;
    else if (std::strcmp(argv[3], "whole") != 0)
        end = argv[3];
    if (*end != '\0' || argv[2][0] == '-') {
        std::fprintf(stderr, "replay_log: expected a count and whole, none or half\n");
        return 2;
    }
    std::map<char, std::string> drives;
    for (int i = 4; i < argc; i++) {
        if (std::strlen(argv[i]) < 3 || argv[i][1] != '=') {
            std::fprintf(stderr, "replay_log: expected X=DIR, not %s\n", argv[i]);
            return 2;
        }
        drives[static_cast<char>(argv[i][0] & ~0x20)] = argv[i] + 2;
    }
    std::vector<replay::change> changes;
    std::string error;
    if (!replay::read_log(argv[1], &changes, &error) || !replay::apply(changes, n, how, drives, &error)) {
        std::fprintf(stderr, "replay_log: %s\n", error.c_str());
        return 1;
    }
    std::printf("%llu of %zu changes replayed, the next %s\n", n < changes.size() ? n : changes.size(),
                changes.size(), n < changes.size() ? argv[3] : "(none)");
    return 0;
}
