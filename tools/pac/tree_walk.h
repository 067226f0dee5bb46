// An engine file for pac's dump, stat and dot outputs: read whole, its
// free chain, its B-trees walked level by level from the root down along
// each level's right links.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/check/layout.h"

namespace pac {

// The whole file; false when it cannot be opened or read (a directory).
bool read_image(const std::string& path, engine_check::image* f);

// The file and its first header block for subcommand sub: 0, or the exit
// code after a line on standard error (2 unreadable, 1 no header block).
int load_engine_file(const char* sub, const char* path, engine_check::image* f, engine_check::header_block* h);

struct tree_levels {
    std::vector<std::vector<engine_check::node_view>> levels; // level 0 is the root's
    int32_t beyond_end = 0; // a node position past the end of the file, where the walk stopped; 0: none
};

// The records on the free chain of a fixed-length file (a record met twice
// ends the chain).
std::set<int32_t> free_chain_of(const engine_check::image& f, const engine_check::header_block& h);

// Every node reachable from the root (a node met twice is not followed again).
tree_levels walk_tree(const engine_check::image& f, const engine_check::tree_desc& t);

// The trees of a file: its host tree (member 0 of an index, the free-space
// index of a variable-length file) and each defined member of an index.
struct member_tree {
    uint16_t member = 0;
    engine_check::header_block header;
    engine_check::tree_desc tree;
};
std::vector<member_tree> trees_of(const engine_check::image& f, const engine_check::header_block& host);

} // namespace pac
