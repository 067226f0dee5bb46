// pac: a tool for engine files and Archive Catalogs: check their integrity,
// dump and measure them for people, run engine operations from standard
// input, decode a catalog, its rules and its touch file, name error codes.
#include "tools/pac/subcommands.h"

int main(int argc, char** argv) { return pac::run_pac(argc, argv); }
