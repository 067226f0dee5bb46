// A B-tree of an engine file walked level by level, from the root down
// along each level's right links, for pac's dump, stat and dot outputs.
#pragma once

#include <string>
#include <vector>

#include "engine/check/layout.h"

namespace pac {

// The whole file; false when it cannot be opened or read (a directory).
bool read_image(const std::string& path, engine_check::image* f);

struct tree_levels {
    std::vector<std::vector<engine_check::node_view>> levels; // level 0 is the root's
    int32_t beyond_end = 0; // a node position past the end of the file, where the walk stopped; 0: none
};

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
