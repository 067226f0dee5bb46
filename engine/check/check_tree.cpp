// The checks of one B-tree: node counts within capacities, key order inside
// nodes and along every level, high keys and non-leaf upper bounds, right
// links on every level, left links between leaves, no node reached twice,
// member numbers in nodes.
#include <algorithm>

#include "engine/check/checker.h"

namespace engine_check {

namespace {

constexpr int max_levels = 64;

struct tree_walk {
    context& c;
    const tree_desc& t;
    const std::function<bool(int32_t)>& valid_node;
    std::vector<leaf_entry>* entries;
    std::vector<uint8_t> infinity;

    std::string key_text(const uint8_t* k) const { return "x" + hex_bytes(k, t.key_length); }
};

// Bounds a node's keys must keep: above lower (if any), at most upper.
struct bounds {
    const uint8_t* lower = nullptr;
    const uint8_t* upper = nullptr;
};

// The key that bounds a node from above: a leaf's high key, a non-leaf
// node's last key (null when it has none).
// Whether the node's key count fits its kind (a count beyond it is reported
// by check_shape, and its entries are not looked at: they would lie past
// the node).
bool count_fits(const tree_walk& w, const node_view& n)
{
    int most = n.leaf == 1 ? w.t.geo.leaf_capacity - 1 : w.t.geo.node_capacity;
    return n.count >= 0 && n.count <= most;
}

const uint8_t* bound_key(const tree_walk& w, const node_view& n)
{
    if (n.leaf == 1)
        return node_high_key(w.t, n);
    return n.count > 0 && count_fits(w, n) ? entry_key(w.t, n, n.count) : nullptr;
}

// The node's own shape; false when its entries cannot be looked at.
bool check_shape(tree_walk& w, const node_view& n)
{
    bool leaf = n.leaf == 1;
    if (n.leaf > 1) {
        w.c.report(n.position + 12, "leaf flag " + num(n.leaf) + ", expected 0 or 1");
        return false;
    }
    if (n.member != w.t.member)
        w.c.report(n.position + 13, "member number " + num(n.member) + ", expected " + num(w.t.member));
    int most = leaf ? w.t.geo.leaf_capacity - 1 : w.t.geo.node_capacity;
    if (n.count < 0 || n.count > most) {
        w.c.report(n.position + 8, "key count " + num(n.count) + ", expected 0.." + num(most));
        return false;
    }
    uint32_t used = static_cast<uint32_t>(n.count) * entry_size(w.t, leaf);
    if (n.used != used)
        w.c.report(n.position + 10,
                   "used bytes " + num(n.used) + ", expected " + num(used) + " for " + num(n.count) + " keys");
    if (!leaf && n.left != 0)
        w.c.report(n.position + 4, "left link " + num(n.left) + " in a non-leaf node, expected 0");
    if (!leaf && n.count == 0)
        w.c.report(n.position + 8, "non-leaf node without entries");
    return true;
}

// Key order inside the node, and against its bounds.
void check_keys(tree_walk& w, const node_view& n, const bounds& b)
{
    const uint8_t* prev = b.lower;
    for (int i = 1; i <= n.count; i++) {
        const uint8_t* k = entry_key(w.t, n, i);
        int64_t at = k - w.c.f.data();
        if (prev && compare(w.t, prev, k) >= 0)
            w.c.report(at, "key " + num(i) + " " + w.key_text(k) + " not above " + w.key_text(prev));
        if (b.upper && compare(w.t, k, b.upper) > 0)
            w.c.report(at, "key " + num(i) + " " + w.key_text(k) + " above its bound " + w.key_text(b.upper));
        if (n.leaf == 1 && entry_pointer(w.t, n, i) == 0)
            w.c.report(at, "key " + num(i) + " with record position 0");
        prev = k;
    }
    if (n.leaf == 1) {
        const uint8_t* hk = node_high_key(w.t, n);
        if (prev && prev != b.lower && compare(w.t, prev, hk) > 0)
            w.c.report(hk - w.c.f.data(), "last key " + w.key_text(prev) + " above the high key " + w.key_text(hk));
        if (b.upper && compare(w.t, hk, b.upper) > 0)
            w.c.report(hk - w.c.f.data(), "high key " + w.key_text(hk) + " above its bound " + w.key_text(b.upper));
    }
}

// Walks one level along right links from first; returns its nodes.
std::vector<node_view> walk_level(tree_walk& w, int32_t first, int level)
{
    std::vector<node_view> chain;
    std::set<int32_t> seen;
    int32_t at = first;
    int32_t from = 0;
    while (at != 0) {
        if (!w.valid_node(at)) {
            w.c.report(from ? from : at, "link to " + num(at) + ", which is no node of this file");
            break;
        }
        if (seen.count(at) || w.c.owner.count(at)) {
            w.c.report(at, "node reachable twice (level " + num(level) + ")");
            break;
        }
        node_view n;
        decode_node(w.c.f, at, w.t.node_size, &n);
        seen.insert(at);
        w.c.owner[at] = w.t.member;
        chain.push_back(n);
        from = at;
        at = n.right;
    }
    return chain;
}

// Links along a level: left links between leaves, one kind of node.
void check_links(tree_walk& w, const std::vector<node_view>& chain)
{
    for (size_t i = 0; i < chain.size(); i++) {
        const node_view& n = chain[i];
        if (n.leaf != chain[0].leaf)
            w.c.report(n.position + 12, "leaf flag " + num(n.leaf) + " on a level of flag " + num(chain[0].leaf));
        int32_t want_left = i == 0 ? 0 : chain[i - 1].position;
        if (n.leaf != 1 || n.left == want_left)
            continue;
        // A split interrupted before the right neighbour's left link was
        // written leaves it naming a node further left on the level.
        bool further_left = false;
        for (size_t j = 0; j + 1 < i; j++)
            further_left = further_left || chain[j].position == n.left;
        if (!(w.c.opt.after_fault && further_left))
            w.c.report(n.position + 4, "left link " + num(n.left) + ", expected " + num(want_left));
    }
    const node_view& last = chain.back();
    const uint8_t* bk = bound_key(w, last);
    if (bk && compare(w.t, bk, w.infinity.data()) != 0)
        w.c.report(bk - w.c.f.data(), std::string(last.leaf == 1 ? "high key" : "last key") +
                                          " of the rightmost node " + w.key_text(bk) + ", expected all 0xFF");
}

// A child named by a parent entry, with the bounds that entry gives.
struct child_ref {
    int32_t position;
    int32_t parent_entry_at; // offset of the entry in the parent
    bounds b;
};

// The children of a non-leaf level, in order, with their bounds.
std::vector<child_ref> children_of(tree_walk& w, const std::vector<node_view>& chain)
{
    std::vector<child_ref> kids;
    const uint8_t* lower = nullptr;
    std::set<int32_t> named;
    for (const node_view& n : chain)
        for (int i = 1; count_fits(w, n) && i <= n.count; i++) {
            const uint8_t* k = entry_key(w.t, n, i);
            int32_t child = static_cast<int32_t>(entry_pointer(w.t, n, i));
            int32_t at = static_cast<int32_t>(k - w.c.f.data() - 4);
            if (named.count(child))
                w.c.report(at, "child " + num(child) + " named twice: node reachable twice");
            named.insert(child);
            kids.push_back({child, at, {lower, k}});
            lower = k;
        }
    return kids;
}

// Matches the next level's chain against the children named above it and
// checks every node against the bounds of its entry. A node on the chain
// that no entry names (the right half of an interrupted split) takes the
// bounds of the child on its left.
void check_level_against_parents(tree_walk& w, const std::vector<node_view>& chain, const std::vector<child_ref>& kids)
{
    size_t k = 0;
    bounds current = kids.empty() ? bounds{} : kids[0].b;
    for (const node_view& n : chain) {
        bool named = k < kids.size() && kids[k].position == n.position;
        if (named) {
            current = kids[k].b;
            const uint8_t* bk = bound_key(w, n);
            if (!w.c.opt.after_fault && bk && compare(w.t, bk, current.upper) != 0)
                w.c.report(n.position, "bound key " + w.key_text(bk) + " differs from its parent entry " +
                                           w.key_text(current.upper));
            k++;
        } else if (!w.c.opt.after_fault) {
            w.c.report(n.position, "node reachable only through a right link");
        }
        if (check_shape(w, n))
            check_keys(w, n, current);
    }
    for (; k < kids.size(); k++)
        w.c.report(kids[k].parent_entry_at,
                   "child " + num(kids[k].position) + " is not on the level's right-link chain in entry order");
}

void collect_entries(tree_walk& w, const std::vector<node_view>& chain)
{
    if (!w.entries)
        return;
    for (const node_view& n : chain) {
        if (n.count < 0 || n.count > w.t.geo.leaf_capacity - 1)
            continue;
        for (int i = 1; i <= n.count; i++) {
            const uint8_t* k = entry_key(w.t, n, i);
            w.entries->push_back({std::vector<uint8_t>(k, k + w.t.key_length), entry_pointer(w.t, n, i), n.position});
        }
    }
}

// Key order across the level: each node's keys above the bound key of the
// node on its left.
void check_level_order(tree_walk& w, const std::vector<node_view>& chain)
{
    for (size_t i = 1; i < chain.size(); i++) {
        const node_view& a = chain[i - 1];
        const node_view& b = chain[i];
        const uint8_t* ak = bound_key(w, a);
        if (!ak || a.count < 0 || b.count <= 0 || b.leaf > 1 || a.leaf > 1)
            continue;
        int most = b.leaf == 1 ? w.t.geo.leaf_capacity - 1 : w.t.geo.node_capacity;
        if (b.count > most)
            continue;
        const uint8_t* bk = entry_key(w.t, b, 1);
        if (compare(w.t, ak, bk) >= 0)
            w.c.report(bk - w.c.f.data(), "first key " + w.key_text(bk) + " not above " + w.key_text(ak) +
                                              " of the node on its left (" + num(a.position) + ")");
    }
}

} // namespace

void check_tree(context& c, const tree_desc& t, const std::function<bool(int32_t)>& valid_node,
                std::vector<leaf_entry>* entries)
{
    if (t.root == 0)
        return;
    tree_walk w{c, t, valid_node, entries, std::vector<uint8_t>(t.key_length, 0xFF)};
    std::vector<node_view> chain = walk_level(w, t.root, 0);
    if (chain.empty())
        return;
    std::vector<child_ref> kids;
    for (int level = 0; level < max_levels && !chain.empty(); level++) {
        if (level == 0) {
            for (size_t i = 0; i < chain.size(); i++)
                if (i > 0 && !c.opt.after_fault)
                    c.report(chain[i].position, "node right of the root, reachable only through a right link");
            for (const node_view& n : chain)
                if (check_shape(w, n))
                    check_keys(w, n, bounds{});
        } else {
            check_level_against_parents(w, chain, kids);
        }
        check_links(w, chain);
        check_level_order(w, chain);
        if (chain[0].leaf == 1) {
            collect_entries(w, chain);
            return;
        }
        kids = children_of(w, chain);
        if (kids.empty())
            return;
        int32_t first = kids[0].position;
        if (!valid_node(first)) {
            c.report(kids[0].parent_entry_at, "child " + num(first) + " is no node of this file");
            return;
        }
        chain = walk_level(w, first, level + 1);
    }
    if (!chain.empty())
        c.report(t.root, "tree deeper than " + num(max_levels) + " levels");
}

} // namespace engine_check
