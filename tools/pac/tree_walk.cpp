// Walking an engine file's B-trees level by level.
#include "tools/pac/tree_walk.h"

#include <cstdio>
#include <fstream>
#include <ios>
#include <iterator>
#include <set>

namespace pac {

using namespace engine_check;

bool read_image(const std::string& path, image* f)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    try {
        f->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) { // opens, but its bytes cannot be read (a directory)
        return false;
    }
    return !in.bad();
}

constexpr int deepest = 64; // no tree of the engine comes near it

int load_engine_file(const char* sub, const char* path, image* f, header_block* h)
{
    if (!read_image(path, f)) {
        std::fprintf(stderr, "pac %s: cannot read %s\n", sub, path);
        return 2;
    }
    if (!decode_header(*f, 0, h)) {
        std::fprintf(stderr, "pac %s: %s holds no header block\n", sub, path);
        return 1;
    }
    return 0;
}

std::set<int32_t> free_chain_of(const image& f, const header_block& h)
{
    std::set<int32_t> chain;
    for (int32_t p = h.free_chain; p != 0 && !chain.count(p);) {
        chain.insert(p);
        uint32_t next;
        if (!read_u32(f, p + 1, &next))
            break;
        p = static_cast<int32_t>(next);
    }
    return chain;
}

tree_levels walk_tree(const image& f, const tree_desc& t)
{
    tree_levels out;
    if (t.root == 0 || t.geo.leaf_capacity == 0)
        return out;
    std::set<int32_t> seen;
    int32_t first = t.root;
    for (int level = 0; first != 0 && level < deepest; level++) {
        std::vector<node_view> row;
        int32_t next_first = 0;
        for (int32_t at = first; at != 0 && !seen.count(at);) {
            node_view n;
            if (!decode_node(f, at, t.node_size, &n)) {
                out.beyond_end = at;
                out.levels.push_back(row);
                return out;
            }
            seen.insert(at);
            row.push_back(n);
            if (at == first && n.leaf != 1 && n.count > 0)
                next_first = static_cast<int32_t>(entry_pointer(t, n, 1));
            at = n.right;
        }
        out.levels.push_back(row);
        first = next_first;
    }
    return out;
}

std::vector<member_tree> trees_of(const image& f, const header_block& host)
{
    std::vector<member_tree> out;
    if (host.file_type == 0)
        return out; // a fixed-length data file has no tree
    out.push_back({0, host, describe_tree(host)});
    if (host.file_type != 1)
        return out;
    for (uint16_t k = 1; k <= host.member_count && k <= 31; k++) {
        header_block m;
        if (decode_header(f, 64 * k, &m) && !m.zero)
            out.push_back({k, m, describe_tree(m)});
    }
    return out;
}

} // namespace pac
