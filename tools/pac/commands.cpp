// pac's table of subcommands with their usage, help and the choice of one
// by its name.
#include <cstdio>
#include <cstring>

#include "tools/pac/subcommands.h"

namespace {

const pac::subcommand commands[] = {
    {"check", pac::check_command, "pac check [--json] [--after-fault] [--handed-out POS]... FILE...",
     "Checks each engine file: headers, every B-tree (order, links, fill, levels),\n"
     "records, free chains and areas. Prints \"FILE: sound\" or one line a finding,\n"
     "\"FILE: offset N: PROBLEM\". ASFT.PAC (the monitors' touch bitmap, no header)\n"
     "is known by its name and checked for its size.\n"
     "  --json          one JSON object: {\"files\": [{\"file\", \"sound\", \"findings\":\n"
     "                  [{\"offset\", \"problem\"}]}]}\n"
     "  --after-fault   accept what an interrupted operation may leave: nodes\n"
     "                  reachable only through a right link, free areas not yet\n"
     "                  indexed, space allocated and never written\n"
     "  --handed-out POS  a free area's data position handed out again and not\n"
     "                  yet written (it may be missing from the free-space index);\n"
     "                  may be given more than once\n"
     "Exit code: 0 every file sound, 1 any finding, 2 a wrong command line."},
    {"dump", pac::dump_command, "pac dump [--json] FILE | pac dump --dot FILE [MEMBER]",
     "Decodes an engine file: every header block by field name, every B-tree\n"
     "level by level (node, keys, children or record positions, links), the\n"
     "records of a fixed-length file (active or released) and the areas of a\n"
     "variable-length one.\n"
     "  --json          the same as one JSON object\n"
     "  --dot           the B-tree of MEMBER (0 the host key or free-space index;\n"
     "                  every member when none is given) as a Graphviz digraph\n"
     "Exit code: 0, 1 when the file holds no header block, 2 a wrong command line\n"
     "or an unreadable file."},
    {"stat", pac::stat_command, "pac stat FILE",
     "Measures an engine file: per B-tree member its depth, nodes per level, the\n"
     "fill of leaves and of inner nodes and its key count (each such line names\n"
     "depth); per data file its records (active, released), free areas and the\n"
     "free chain.\n"
     "Exit code: 0, 1 when the file holds no header block, 2 a wrong command line\n"
     "or an unreadable file."},
    {"shell", pac::shell_command, "pac shell [--names] < OPERATIONS",
     "Runs engine operations, one a line, with the operations' own names and\n"
     "arguments in their order; each is answered by one line\n"
     "  OPERATION -> RESULT err=CODE [key=xHEX] [data=xHEX]\n"
     "RESULT is what the operation returns (a code or a record position), CODE the\n"
     "engine's error cell after it. Files are on the simulated PC of\n"
     "VELMORA_MACHINE, or in the current directory as drive C. The line \"help\"\n"
     "lists the operations and their arguments. A line starting with # is skipped.\n"
     "A prompt is shown when standard input is a terminal.\n"
     "  --names         adds the meaning after each nonzero err= value; always so\n"
     "                  when standard output is a terminal\n"
     "Exit code: 0; 1 when a line was refused (an unknown operation, a wrong count\n"
     "or a malformed argument); an engine fatal error ends the run with 0,\n"
     "whatever lines were refused before it."},
    {"show", pac::show_command, "pac show [--json] CATALOG_DIR",
     "Decodes the Archive Catalog in CATALOG_DIR (the \\ZEM folder): the\n"
     "configuration record field by field, the volume record, the directory\n"
     "table, the criteria rules of each directory, the touch file ASFT.PAC when\n"
     "there is one, and the integrity check of the eight files.\n"
     "  --json          one JSON object with the keys configuration, volume,\n"
     "                  directories, rules (and touch with ASFT.PAC)\n"
     "Exit code: 0, 1 when a file is not sound, 2 a wrong command line or a file\n"
     "that does not open, 5 a catalog the engine reports an error in."},
    {"rule", pac::rule_command, "pac rule CATALOG_DIR FILE_PATH",
     "The criteria rule that governs the file FILE_PATH of the catalog's drive, found\n"
     "as the catalog's own lookup finds it. FILE_PATH is a DOS path from the root\n"
     "(F:\\DATA\\OLD\\REPORT.DAT, \\DATA\\OLD\\REPORT.DAT or /DATA/OLD/REPORT.DAT; any\n"
     "case); quote it, or the shell eats its backslashes. The path looked up is\n"
     "printed first.\n"
     "Exit code: 0, 2 a wrong command line, a drive that is not the catalog's or a\n"
     "name that is no DOS name, 5 a catalog the engine reports an error in."},
    {"touched", pac::touched_command, "pac touched CATALOG_DIR PATH",
     "Whether the monitors recorded PATH in the touch file CATALOG_DIR/ASFT.PAC:\n"
     "prints \"touched\" (all four bits of the path set; a file never opened may\n"
     "also show so, at the rate pac show gives) or \"not touched\". PATH may carry\n"
     "a drive letter and use \\ or /, in any case.\n"
     "Exit code: 0 touched, 1 not touched, 2 no ASFT.PAC or a wrong command line."},
    {"error", pac::error_command, "pac error N",
     "The meaning of the number N in each table that holds it, one line each:\n"
     "  engine N: TEXT   an engine error code (err= of pac shell)\n"
     "  fatal N: TEXT    an engine fatal error number (keyed-file fatal error #N)\n"
     "  dos N: TEXT      a DOS error code (error N of pcsim)\n"
     "Exit code: 0, 1 when no table holds N, 2 a wrong command line."},
};

const pac::subcommand* find(const char* name)
{
    for (const pac::subcommand& c : commands)
        if (std::strcmp(name, c.name) == 0)
            return &c;
    return nullptr;
}

void overview(FILE* to)
{
    std::fprintf(to, "usage: pac SUBCOMMAND ARGUMENTS...    (pac SUBCOMMAND --help for one)\n"
                     "       pac -h | --help\n\n");
    for (const pac::subcommand& c : commands)
        std::fprintf(to, "  %s\n", c.synopsis);
}

void help_of(FILE* to, const pac::subcommand& c) { std::fprintf(to, "usage: %s\n\n%s\n", c.synopsis, c.help); }

bool is_help(const char* a) { return std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0; }

} // namespace

namespace pac {

int usage_error(const char* name, const std::string& why)
{
    std::fprintf(stderr, "pac %s: %s\n", name, why.c_str());
    if (const subcommand* c = find(name))
        help_of(stderr, *c);
    return 2;
}

int run_pac(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "pac: a subcommand is needed\n");
        overview(stderr);
        return 2;
    }
    if (is_help(argv[1])) {
        overview(stdout);
        std::printf("\n");
        for (const pac::subcommand& c : commands)
            std::printf("%s\n%s\n\n", c.synopsis, c.help);
        return 0;
    }
    const pac::subcommand* c = find(argv[1]);
    if (c == nullptr) {
        std::fprintf(stderr, "pac: unknown subcommand %s\n", argv[1]);
        overview(stderr);
        return 2;
    }
    for (int i = 2; i < argc; i++)
        if (is_help(argv[i])) {
            help_of(stdout, *c);
            return 0;
        }
    return c->run(argc - 1, argv + 1);
}

} // namespace pac
