// Internals of the integrity checker: the context that collects findings,
// and the checks of one B-tree and of the record layouts.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/check/check.h"

namespace engine_check {

struct context {
    std::string name;
    const image& f;
    const options& opt;
    std::vector<finding> found;
    std::map<int32_t, int> owner; // node position -> member that reached it first

    void report(int64_t offset, const std::string& problem) { found.push_back({name, offset, problem}); }
};

// A leaf entry of a tree: key bytes and record position.
struct leaf_entry {
    std::vector<uint8_t> key;
    uint32_t position;
    int32_t node; // leaf holding it
};

// Checks the tree t whose nodes lie where valid_node says; appends its leaf
// entries in key order and records every node reached in c.owner.
void check_tree(context& c, const tree_desc& t, const std::function<bool(int32_t)>& valid_node,
                std::vector<leaf_entry>* entries);

void check_fixed_file(context& c, const header_block& h);
void check_variable_file(context& c, const header_block& h);
void check_index_file(context& c, const header_block& h);

std::string num(int64_t v);

} // namespace engine_check
