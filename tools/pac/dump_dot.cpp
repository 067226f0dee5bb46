// A B-tree as Graphviz draws it: one record-shaped box a node with its keys,
// an edge from each entry of an inner node to its child, dashed edges for
// the right links of a level. Each tree is a cluster of its own.
#include "tools/pac/dump_dot.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/pac/tree_walk.h"

namespace pac {

using namespace engine_check;

namespace {

// Keys shown in a box, at most; the rest is counted.
constexpr int keys_shown = 8;

std::string node_id(uint16_t member, int32_t position)
{
    return "m" + std::to_string(member) + "_" + std::to_string(position);
}

void dot_node(const tree_desc& t, uint16_t member, const node_view& n)
{
    int most = n.leaf == 1 ? t.geo.leaf_capacity - 1 : t.geo.node_capacity;
    int count = n.count < 0 ? 0 : (n.count > most ? most : n.count);
    std::string label = "<h>" + std::to_string(n.position) + (n.leaf == 1 ? " leaf" : "");
    for (int i = 1; i <= count && i <= keys_shown; i++)
        label += "|<e" + std::to_string(i) + ">" + hex_bytes(entry_key(t, n, i), t.key_length);
    if (count > keys_shown)
        label += "|" + std::to_string(count - keys_shown) + " more";
    std::printf("    %s [label=\"%s\"];\n", node_id(member, n.position).c_str(), label.c_str());
    if (n.leaf != 1)
        for (int i = 1; i <= count; i++)
            std::printf("    %s:e%d -> %s:h;\n", node_id(member, n.position).c_str(), i > keys_shown ? keys_shown : i,
                        node_id(member, static_cast<int32_t>(entry_pointer(t, n, i))).c_str());
    if (n.right != 0)
        std::printf("    %s -> %s [style=dashed, constraint=false];\n", node_id(member, n.position).c_str(),
                    node_id(member, n.right).c_str());
}

void dot_tree(const image& f, const member_tree& m)
{
    tree_levels w = walk_tree(f, m.tree);
    std::printf("  subgraph cluster_%u {\n    label=\"member %u: key length %u%s, root %d\";\n", m.member, m.member,
                m.tree.key_length, m.tree.duplicates ? ", duplicates" : "", m.tree.root);
    for (const auto& level : w.levels) {
        std::printf("    { rank=same;");
        for (const node_view& n : level)
            std::printf(" %s;", node_id(m.member, n.position).c_str());
        std::printf(" }\n");
        for (const node_view& n : level)
            dot_node(m.tree, m.member, n);
    }
    if (m.tree.root == 0)
        std::printf("    %s [label=\"empty\", shape=plaintext];\n", node_id(m.member, 0).c_str());
    std::printf("  }\n");
}

} // namespace

int dump_dot(const char* name, const image& f, const header_block& h, const char* member)
{
    std::vector<member_tree> trees = trees_of(f, h);
    long wanted = -1;
    if (member != nullptr) {
        char* end = nullptr;
        wanted = std::strtol(member, &end, 10);
        bool found = false;
        for (const member_tree& m : trees)
            found = found || m.member == wanted;
        if (*end != '\0' || end == member || !found) {
            std::fprintf(stderr, "pac dump: %s has no tree member %s\n", name, member);
            return 2;
        }
    }
    if (trees.empty()) {
        std::fprintf(stderr, "pac dump: %s is a fixed-length data file, without a tree\n", name);
        return 2;
    }
    std::string title = name;
    for (size_t at = title.find('"'); at != std::string::npos; at = title.find('"', at + 2))
        title.insert(at, "\\");
    std::printf("digraph \"%s\" {\n  node [shape=record, fontname=monospace];\n", title.c_str());
    for (const member_tree& m : trees)
        if (wanted < 0 || m.member == wanted)
            dot_tree(f, m);
    std::printf("}\n");
    return 0;
}

} // namespace pac
