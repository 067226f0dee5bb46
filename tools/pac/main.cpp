// pac: a tool for engine files: check their integrity, dump them for
// people, and run engine operations from standard input.
#include <cstdio>
#include <cstring>

#include "tools/pac/subcommands.h"

namespace {

const pac::subcommand commands[] = {
    {"check", pac::check_command, "pac check [--after-fault] [--handed-out POS]... FILE..."},
    {"dump", pac::dump_command, "pac dump FILE"},
    {"shell", pac::shell_command, "pac shell   (engine operations from standard input)"},
    {"show", pac::show_command, "pac show CATALOG_DIR"}, {"rule", pac::rule_command, "pac rule CATALOG_DIR FILE_PATH"},
};

int usage()
{
    std::fprintf(stderr, "usage:\n");
    for (const pac::subcommand& c : commands)
        std::fprintf(stderr, "  %s\n", c.usage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    for (const pac::subcommand& c : commands)
        if (std::strcmp(argv[1], c.name) == 0)
            return c.run(argc - 1, argv + 1);
    std::fprintf(stderr, "pac: unknown subcommand %s\n", argv[1]);
    return usage();
}
