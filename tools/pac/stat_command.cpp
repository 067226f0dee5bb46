// pac stat FILE: an engine file measured: per B-tree its depth, nodes per
// level, the fill of leaves and inner nodes and its keys; per data file its
// records, free areas and free chain.
#include <cstdio>
#include <set>
#include <string>

#include "engine/check/layout.h"
#include "tools/pac/subcommands.h"
#include "tools/pac/tree_walk.h"

namespace pac {

using namespace engine_check;

namespace {

double percent(long used, long room)
{
    return room > 0 ? 100.0 * static_cast<double>(used) / static_cast<double>(room) : 0;
}

// One line: "TITLE: depth D, nodes N0/N1/.. (root first), leaves L filled P%,
// inner nodes I filled Q%, keys K".
void stat_tree(const image& f, const tree_desc& t, const std::string& title)
{
    tree_levels w = walk_tree(f, t);
    long leaves = 0, leaf_entries = 0, inner = 0, inner_entries = 0;
    std::string per_level;
    for (const auto& level : w.levels) {
        per_level += (per_level.empty() ? "" : "/") + std::to_string(level.size());
        for (const node_view& n : level) {
            long count = n.count < 0 ? 0 : n.count;
            if (n.leaf == 1) {
                leaves++;
                leaf_entries += count;
            } else {
                inner++;
                inner_entries += count;
            }
        }
    }
    long leaf_room = leaves * (t.geo.leaf_capacity > 0 ? t.geo.leaf_capacity - 1 : 0);
    long inner_room = inner * t.geo.node_capacity;
    std::printf("%s: depth %zu, nodes %s, leaves %ld filled %.1f%%, inner nodes %ld filled %.1f%%, keys %ld\n",
                title.c_str(), w.levels.size(), per_level.empty() ? "0" : per_level.c_str(), leaves,
                percent(leaf_entries, leaf_room), inner, percent(inner_entries, inner_room), leaf_entries);
    if (w.beyond_end != 0)
        std::printf("%s: the walk stopped at node %d, beyond the end of the file\n", title.c_str(), w.beyond_end);
}

void stat_fixed(const image& f, const header_block& h)
{
    std::set<int32_t> chain = free_chain_of(f, h);
    long slots = 0;
    for (int64_t p = header_region_end(h) + 1; h.record_length != 0 && p + h.record_length - 1 <= h.logical_end &&
                                               p + h.record_length <= static_cast<int64_t>(f.size());
         p += h.record_length)
        slots++;
    std::printf("records: %ld slots of %u bytes, %ld active, %zu released (header: %d active)\n", slots,
                h.record_length, slots - static_cast<long>(chain.size()), chain.size(), h.active_count);
    std::printf("free chain: %zu records, head %d\n", chain.size(), h.free_chain);
}

void stat_variable(const image& f, const header_block& h)
{
    long records = 0, record_bytes = 0, free_areas = 0, free_bytes = 0, nodes = 0, bad = 0;
    for (int64_t pos = header_region_end(h) + 1; pos <= h.logical_end;) {
        area_view a;
        if (!decode_area(f, static_cast<int32_t>(pos + 6), &a))
            break;
        if (a.mark == mark_record) {
            records++;
            record_bytes += a.length;
        } else if (a.mark == mark_free) {
            free_areas++;
            free_bytes += a.space;
        } else if (a.mark == mark_node) {
            nodes++;
        } else {
            bad++;
        }
        pos += 6 + static_cast<int64_t>(a.space);
    }
    std::printf("records: %ld holding %ld bytes\n", records, record_bytes);
    std::printf("free areas: %ld of %ld bytes; index nodes: %ld%s\n", free_areas, free_bytes, nodes,
                bad ? (", areas with no valid mark: " + std::to_string(bad)).c_str() : "");
    stat_tree(f, describe_tree(h), "free-space index");
}

} // namespace

int stat_command(int argc, char** argv)
{
    if (argc != 2)
        return usage_error("stat", "one file is needed");
    image f;
    header_block h;
    if (int code = load_engine_file("stat", argv[1], &f, &h))
        return code;
    static const char* kinds[] = {"fixed-length data file", "index file", "variable-length data file"};
    std::printf("%s: %zu bytes, %s, node size %u, logical end %d\n", argv[1], f.size(),
                h.file_type <= 2 ? kinds[h.file_type] : "file of an unknown type", h.node_size, h.logical_end);
    if (h.file_type == 0)
        stat_fixed(f, h);
    else if (h.file_type == 2)
        stat_variable(f, h);
    else if (h.file_type == 1)
        for (const member_tree& m : trees_of(f, h))
            stat_tree(f, m.tree,
                      "member " + std::to_string(m.member) + " (key length " + std::to_string(m.tree.key_length) +
                          (m.tree.duplicates ? ", duplicates)" : ")"));
    return 0;
}

} // namespace pac
