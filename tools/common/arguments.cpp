// The command line of a host program: help and usage errors.
#include "tools/common/arguments.h"

#include <cstdio>
#include <cstring>

namespace tools {

namespace {

// Looks for options in argv up to a bare "--", so operands after it are not mistaken for options,
// and prints usage texts whose return values can serve as the program's exit code.
bool is_help(const char* a) { return std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0; }

} // namespace

bool help_asked(int argc, char** argv)
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++)
        if (is_help(argv[i]))
            return true;
    return false;
}

const char* first_option(int argc, char** argv)
{
    // Starts past argv[0], the program's name; for "prog - -x" the lone "-" is passed over and
    // "-x" returned.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++)
        if (argv[i][0] == '-' && argv[i][1] != '\0')
            return argv[i];
    return nullptr;
}

int answer_help(const char* usage)
{
    std::fputs(usage, stdout);
    return 0;
}

int usage_error(const char* program, const std::string& why, const char* usage)
{
    if (!why.empty())
        std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    std::fputs(usage, stderr);
    return exit_usage;
}

} // namespace tools
