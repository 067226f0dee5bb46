// pac dump: an engine file decoded for people: header blocks by field name,
// every tree level by level, records with their marks.
#include <cstdio>
#include <fstream>
#include <ios>
#include <iterator>
#include <set>
#include <string>

#include "engine/check/layout.h"
#include "tools/pac/subcommands.h"

namespace pac {

using namespace engine_check;

namespace {

void dump_header(const header_block& h, const char* title)
{
    std::printf("%s at %lld:\n", title, static_cast<long long>(h.offset));
    for (const auto& [name, value] : header_fields(h))
        std::printf("  %-15s %s\n", name.c_str(), value.c_str());
}

void dump_node(const image& f, const tree_desc& t, const node_view& n)
{
    std::printf("    node %d: %s, keys %d, used %u, right %d, left %d, member %u\n", n.position,
                n.leaf == 1 ? "leaf" : "non-leaf", n.count, n.used, n.right, n.left, n.member);
    int most = n.leaf == 1 ? t.geo.leaf_capacity - 1 : t.geo.node_capacity;
    int shown = n.count < 0 ? 0 : (n.count > most ? most : n.count);
    for (int i = 1; i <= shown; i++)
        std::printf("      %3d %s x%s %u\n", i, n.leaf == 1 ? "record" : "child ",
                    hex_bytes(entry_key(t, n, i), t.key_length).c_str(), entry_pointer(t, n, i));
    if (n.leaf == 1 && t.geo.leaf_capacity > 0)
        std::printf("      high key x%s\n", hex_bytes(node_high_key(t, n), t.key_length).c_str());
    (void)f;
}

void dump_tree(const image& f, const tree_desc& t, const char* title)
{
    std::printf("%s: key length %u, key type %u, duplicates %d, root %d\n", title, t.key_length, t.key_type,
                t.duplicates ? 1 : 0, t.root);
    if (t.root == 0 || t.geo.leaf_capacity == 0)
        return;
    std::set<int32_t> seen;
    int32_t first = t.root;
    for (int level = 0; first != 0 && level < 64; level++) {
        std::printf("  level %d:\n", level);
        node_view n;
        int32_t next_first = 0;
        for (int32_t at = first; at != 0 && !seen.count(at);) {
            if (!decode_node(f, at, t.node_size, &n)) {
                std::printf("    node %d: beyond the end of the file\n", at);
                return;
            }
            seen.insert(at);
            dump_node(f, t, n);
            if (at == first && n.leaf != 1 && n.count > 0)
                next_first = static_cast<int32_t>(entry_pointer(t, n, 1));
            at = n.right;
        }
        first = next_first;
    }
}

void dump_fixed(const image& f, const header_block& h)
{
    std::set<int32_t> chain;
    for (int32_t p = h.free_chain; p != 0 && !chain.count(p);) {
        chain.insert(p);
        uint32_t next;
        if (!read_u32(f, p + 1, &next))
            break;
        p = static_cast<int32_t>(next);
    }
    std::printf("records (length %u):\n", h.record_length);
    if (h.record_length == 0)
        return;
    int64_t p = header_region_end(h) + 1;
    for (; p + h.record_length - 1 <= h.logical_end; p += h.record_length) {
        if (p + h.record_length > static_cast<int64_t>(f.size()))
            break; // a damaged logical end: the slots beyond the file hold nothing to show
        const char* mark = chain.count(static_cast<int32_t>(p)) ? "released" : "active  ";
        std::printf("  %lld %s x%s\n", static_cast<long long>(p), mark, hex_bytes(f.data() + p, h.record_length).c_str());
    }
    if (p + h.record_length - 1 <= h.logical_end)
        std::printf("  %lld: the slots up to the logical end %d lie beyond the end of the file (%zu bytes)\n",
                    static_cast<long long>(p), h.logical_end, f.size());
}

void dump_variable(const image& f, const header_block& h)
{
    std::printf("areas:\n");
    for (int64_t pos = header_region_end(h) + 1; pos <= h.logical_end;) {
        area_view a;
        if (!decode_area(f, static_cast<int32_t>(pos + 6), &a)) {
            std::printf("  %lld: header beyond the end of the file\n", static_cast<long long>(pos + 6));
            break;
        }
        const char* kind = a.mark == mark_record ? "record" : a.mark == mark_free ? "free" : a.mark == mark_node ? "node" : "BAD MARK";
        std::printf("  %d: %s (mark %04X), space %u, data length %u", a.position, kind, a.mark, a.space, a.length);
        if (a.mark == mark_record && a.length && static_cast<size_t>(a.position) + a.length <= f.size())
            std::printf(", data x%s", hex_bytes(f.data() + a.position, a.length).c_str());
        std::printf("\n");
        pos += 6 + static_cast<int64_t>(a.space);
    }
    dump_tree(f, describe_tree(h), "free-space index");
}

} // namespace

int dump_command(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pac dump FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "pac dump: cannot read %s\n", argv[1]);
        return 2;
    }
    image f;
    try {
        f.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) { // opens, but its bytes cannot be read (a directory)
        std::fprintf(stderr, "pac dump: cannot read %s\n", argv[1]);
        return 2;
    }
    header_block h;
    if (!decode_header(f, 0, &h)) {
        std::fprintf(stderr, "pac dump: %s holds no header block\n", argv[1]);
        return 1;
    }
    std::printf("%s: %zu bytes\n", argv[1], f.size());
    dump_header(h, "header block 0");
    if (h.file_type == 0)
        dump_fixed(f, h);
    else if (h.file_type == 2)
        dump_variable(f, h);
    else if (h.file_type == 1) {
        dump_tree(f, describe_tree(h), "member 0");
        for (uint16_t k = 1; k <= h.member_count && k <= 31; k++) {
            header_block m;
            if (!decode_header(f, 64 * k, &m) || m.zero) {
                std::printf("member %u: reserved, not defined\n", k);
                continue;
            }
            std::string title = "member " + std::to_string(k);
            dump_header(m, ("header block " + std::to_string(k)).c_str());
            dump_tree(f, describe_tree(m), title.c_str());
        }
    }
    return 0;
}

} // namespace pac
