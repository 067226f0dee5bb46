// The integrity checker's driver: header blocks of every kind of engine
// file, the fixed-length slots and deleted-record chain, the variable-length
// areas against their free-space index, and the members of an index file.
#include "engine/check/check.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/check/checker.h"

namespace engine_check {

std::string num(int64_t v) { return std::to_string(v); }

std::string describe(const finding& f) { return f.file + ": offset " + num(f.offset) + ": " + f.problem; }

namespace {

void expect(context& c, const header_block& h, int field, const char* name, int64_t got, int64_t want)
{
    if (got != want)
        c.report(h.offset + field, std::string(name) + " " + num(got) + ", expected " + num(want));
}

void expect_reserved_zero(context& c, const header_block& h)
{
    expect(c, h, 12, "reserved word at 12", h.reserved_12, 0);
    expect(c, h, 19, "reserved byte at 19", h.reserved_19, 0);
    expect(c, h, 36, "reserved word at 36", h.reserved_36, 0);
    expect(c, h, 44, "reserved word at 44", h.reserved_44, 0);
    expect(c, h, 48, "reserved word at 48", h.reserved_48, 0);
}

// Geometry fields of a B-tree block; false when the tree cannot be walked.
bool expect_geometry(context& c, const header_block& h)
{
    geometry g;
    if (h.key_length < 1 || h.key_length > 64 || (h.duplicates == 1 && h.key_length < 4)) {
        c.report(h.offset + 58, "key_length " + num(h.key_length) + ", expected 1..64 (4..64 with duplicates)");
        return false;
    }
    if (!derive_geometry(h.node_size, h.key_length, h.duplicates == 1, &g)) {
        c.report(h.offset + 2, "node_size " + num(h.node_size) + " holds fewer than 3 non-leaf entries");
        return false;
    }
    int before = static_cast<int>(c.found.size());
    expect(c, h, 50, "leaf_limit", h.leaf_limit, g.leaf_limit);
    expect(c, h, 52, "node_limit", h.node_limit, g.node_limit);
    expect(c, h, 54, "leaf_capacity", h.leaf_capacity, g.leaf_capacity);
    expect(c, h, 56, "node_capacity", h.node_capacity, g.node_capacity);
    if ((h.key_type & 0x0C) || h.key_type == 2 || h.key_type == 3)
        c.report(h.offset + 17, "key_type " + num(h.key_type) + ", expected 0 or 1");
    return static_cast<int>(c.found.size()) == before;
}

// Fields every host block shares: format, flags, ends against the length.
void expect_host_common(context& c, const header_block& h)
{
    expect(c, h, 0, "format_id", h.format_id, 97);
    expect(c, h, 16, "update_flag", h.update_flag, 0);
    expect(c, h, 62, "member_number", h.member_number, 0);
    expect_reserved_zero(c, h);
    int64_t region = header_region_end(h);
    if (h.logical_end < region)
        c.report(h.offset + 28,
                 "logical_end " + num(h.logical_end) + " inside the header region, expected at least " + num(region));
    if (h.physical_end < h.logical_end)
        c.report(h.offset + 32, "physical_end " + num(h.physical_end) + " below logical_end " + num(h.logical_end));
    int64_t length = static_cast<int64_t>(c.f.size());
    if (!c.opt.after_fault && length > static_cast<int64_t>(h.physical_end) + 1)
        c.report(length, "file length " + num(length) + " beyond physical_end + 1 = " + num(h.physical_end + 1));
}

} // namespace

void check_fixed_file(context& c, const header_block& h)
{
    expect_host_common(c, h);
    expect(c, h, 2, "node_size", h.node_size, 0);
    expect(c, h, 18, "duplicates", h.duplicates, 1);
    expect(c, h, 40, "root", h.root, 0);
    expect(c, h, 58, "key_length", h.key_length, 0);
    expect(c, h, 60, "member_count", h.member_count, 0);
    if (h.record_length < 5) {
        c.report(h.offset + 4, "record_length " + num(h.record_length) + ", expected at least 5");
        return;
    }
    int64_t first = header_region_end(h) + 1;
    int64_t used = static_cast<int64_t>(h.logical_end) + 1 - first;
    if (used < 0 || used % h.record_length != 0) {
        c.report(h.offset + 28, "logical_end " + num(h.logical_end) + " not at the end of a record slot (first at " +
                                    num(first) + ", length " + num(h.record_length) + ")");
        return;
    }
    int64_t slots = used / h.record_length;
    std::set<int32_t> seen;
    int64_t from = h.offset + 24;
    for (int32_t p = h.free_chain; p != 0;) {
        if (p < first || p > h.logical_end || (p - first) % h.record_length != 0) {
            c.report(from, "deleted-record chain link " + num(p) + " is no record slot");
            return;
        }
        if (seen.count(p)) {
            c.report(from, "deleted-record chain returns to " + num(p));
            return;
        }
        seen.insert(p);
        uint8_t mark;
        uint32_t next;
        if (!read_u8(c.f, p, &mark) || !read_u32(c.f, p + 1, &next)) {
            c.report(p, "released record beyond the end of the file");
            return;
        }
        if (mark != 0xFF)
            c.report(p, "released record marked " + num(mark) + ", expected 255");
        from = p + 1;
        p = static_cast<int32_t>(next);
    }
    int64_t active = slots - static_cast<int64_t>(seen.size());
    if (c.opt.after_fault ? h.active_count > active : h.active_count != active)
        c.report(h.offset + 20, "active_count " + num(h.active_count) + ", expected " + num(active) + " (" +
                                    num(slots) + " slots, " + num(seen.size()) + " released)");
}

namespace {

// Walks the areas of a variable-length file from the header region to
// logical_end; returns false when the walk broke off.
bool walk_areas(context& c, const header_block& h, std::vector<area_view>* areas)
{
    int64_t pos = header_region_end(h) + 1;
    while (pos <= h.logical_end) {
        area_view a;
        if (!decode_area(c.f, static_cast<int32_t>(pos + 6), &a)) {
            if (!c.opt.after_fault)
                c.report(pos, "area header beyond the end of the file (length " + num(c.f.size()) + ")");
            return false;
        }
        bool ok = true;
        if (a.mark == mark_record && a.length > a.space)
            c.report(pos + 4, "data length " + num(a.length) + " above the area's space " + num(a.space)), ok = false;
        else if (a.mark == mark_free && a.length != 0)
            c.report(pos + 4, "free area with data length " + num(a.length) + ", expected 0");
        else if (a.mark == mark_node && (a.space != h.node_size || a.length != h.node_size))
            c.report(pos + 2, "node area of space " + num(a.space) + " and length " + num(a.length) + ", expected " +
                                  num(h.node_size) + " both"),
                ok = false;
        else if (a.mark != mark_record && a.mark != mark_free && a.mark != mark_node) {
            // An allocation interrupted before its area header was written.
            if (!c.opt.after_fault)
                c.report(pos, "area mark " + num(a.mark) + ", expected 0xFAFA, 0xFDFD or 0xFBFB");
            return false;
        }
        if (!ok && a.mark != mark_free)
            return false;
        areas->push_back(a);
        pos += 6 + static_cast<int64_t>(a.space);
    }
    if (pos != static_cast<int64_t>(h.logical_end) + 1) {
        c.report(h.offset + 28, "areas end at " + num(pos - 1) + ", logical_end is " + num(h.logical_end));
        return false;
    }
    return true;
}

// The free-space index against the free areas: every key names a free area
// of that space, every free area has its key.
void match_free_areas(context& c, const std::vector<area_view>& areas, const std::vector<leaf_entry>& keys,
                      bool areas_complete)
{
    std::map<int32_t, area_view> by_pos;
    for (const area_view& a : areas)
        by_pos[a.position] = a;
    std::set<int32_t> keyed;
    for (const leaf_entry& e : keys) {
        uint16_t space = static_cast<uint16_t>((e.key[0] << 8) | e.key[1]);
        int32_t p = static_cast<int32_t>(e.position);
        keyed.insert(p);
        auto it = by_pos.find(p);
        if (it == by_pos.end()) {
            if (areas_complete)
                c.report(e.node, "free-space key (" + num(space) + ", " + num(p) + ") names no area");
        } else if (it->second.mark != mark_free) {
            c.report(p - 6, "free-space index lists the area at " + num(p) + ", which is marked " +
                                num(it->second.mark) + ", expected 0xFDFD");
        } else if (it->second.space != space) {
            c.report(p - 4, "free area of space " + num(it->second.space) + ", its free-space key says " + num(space));
        }
    }
    for (const area_view& a : areas)
        if (a.mark == mark_free && !keyed.count(a.position) && !c.opt.after_fault &&
            !c.opt.handed_out.count(a.position))
            c.report(a.position - 6, "free area at " + num(a.position) + " (space " + num(a.space) +
                                         ") missing from the free-space index");
}

} // namespace

void check_variable_file(context& c, const header_block& h)
{
    expect_host_common(c, h);
    expect(c, h, 10, "file_type", h.file_type, 2);
    expect(c, h, 18, "duplicates", h.duplicates, 1);
    expect(c, h, 17, "key_type", h.key_type, 0);
    expect(c, h, 58, "key_length", h.key_length, 6);
    expect(c, h, 60, "member_count", h.member_count, 0);
    expect(c, h, 20, "active_count", h.active_count, 0);
    expect(c, h, 24, "free_chain", h.free_chain, 0);
    if (!(h.file_mode & 4))
        c.report(h.offset + 8, "file_mode " + num(h.file_mode) + " without bit 2 (variable-length)");
    if (h.key_length != 6 || !expect_geometry(c, h))
        return;
    std::vector<area_view> areas;
    bool complete = walk_areas(c, h, &areas);
    std::set<int32_t> nodes;
    for (const area_view& a : areas)
        if (a.mark == mark_node)
            nodes.insert(a.position);
    std::vector<leaf_entry> keys;
    auto valid = [&](int32_t p) {
        return nodes.count(p) || (!complete && p > h.node_size &&
                                  static_cast<int64_t>(p) + h.node_size <= static_cast<int64_t>(c.f.size()));
    };
    check_tree(c, describe_tree(h), valid, &keys);
    match_free_areas(c, areas, keys, complete);
    if (!c.opt.after_fault)
        for (int32_t p : nodes)
            if (!c.owner.count(p))
                c.report(p - 6, "free-space index node at " + num(p) + " not reachable");
}

void check_index_file(context& c, const header_block& h)
{
    expect_host_common(c, h);
    expect(c, h, 4, "record_length", h.record_length, 0);
    expect(c, h, 20, "active_count", h.active_count, 0);
    expect(c, h, 24, "free_chain", h.free_chain, 0);
    if (h.member_count > 31) {
        c.report(h.offset + 60, "member_count " + num(h.member_count) + ", expected 0..31");
        return;
    }
    if (!expect_geometry(c, h))
        return;
    int64_t first = header_region_end(h) + 1;
    if ((static_cast<int64_t>(h.logical_end) + 1 - first) % h.node_size != 0)
        c.report(h.offset + 28, "logical_end " + num(h.logical_end) + " not at the end of a node");
    auto valid = [&](int32_t p) {
        return p >= first && (p - first) % h.node_size == 0 &&
               p + static_cast<int64_t>(h.node_size) - 1 <= h.logical_end &&
               p + static_cast<int64_t>(h.node_size) <= static_cast<int64_t>(c.f.size());
    };
    check_tree(c, describe_tree(h), valid, nullptr);
    for (uint16_t k = 1; k <= h.member_count; k++) {
        header_block m;
        if (!decode_header(c.f, 64 * k, &m)) {
            c.report(64 * k, "member block " + num(k) + " beyond the end of the file");
            continue;
        }
        if (m.zero)
            continue; // reserved, never defined
        expect(c, m, 0, "format_id", m.format_id, 97);
        expect(c, m, 2, "node_size", m.node_size, h.node_size);
        expect(c, m, 6, "extension_size", m.extension_size, 0xFFFF);
        expect(c, m, 8, "file_mode", m.file_mode, 0xFFFF);
        expect(c, m, 10, "file_type", m.file_type, 1);
        expect(c, m, 16, "update_flag", m.update_flag, 0);
        expect(c, m, 28, "logical_end", static_cast<uint32_t>(m.logical_end), 0xFFFFFFFFu);
        expect(c, m, 32, "physical_end", static_cast<uint32_t>(m.physical_end), 0xFFFFFFFFu);
        expect(c, m, 60, "member_count", m.member_count, 0xFFFF);
        expect(c, m, 62, "member_number", m.member_number, k);
        expect_reserved_zero(c, m);
        if (m.node_size == h.node_size && m.member_number == k && expect_geometry(c, m))
            check_tree(c, describe_tree(m), valid, nullptr);
    }
    // Nodes up to the logical end that the file holds; a logical end past
    // the file's end is one finding, not one for each node it would name
    // (after a fault, space allocated and never written).
    int64_t end = std::min<int64_t>(h.logical_end, static_cast<int64_t>(c.f.size()) - 1);
    if (h.logical_end > end && !c.opt.after_fault)
        c.report(h.offset + 28,
                 "logical_end " + num(h.logical_end) + " beyond the end of the file (length " + num(c.f.size()) + ")");
    if (!c.opt.after_fault)
        for (int64_t p = first; p + h.node_size - 1 <= end; p += h.node_size)
            if (!c.owner.count(static_cast<int32_t>(p)))
                c.report(p, "node at " + num(p) + " not reachable from any member");
}

std::vector<finding> check_image(const std::string& name, const image& f, const options& o)
{
    context c{name, f, o, {}, {}};
    header_block h;
    if (!decode_header(f, 0, &h)) {
        c.report(0, "file of " + num(f.size()) + " bytes holds no header block");
        return c.found;
    }
    if (h.format_id != 97)
        c.report(0, "format_id " + num(h.format_id) + ", expected 97");
    else if (h.file_type == 0)
        check_fixed_file(c, h);
    else if (h.file_type == 1)
        check_index_file(c, h);
    else if (h.file_type == 2)
        check_variable_file(c, h);
    else
        c.report(10, "file_type " + num(h.file_type) + ", expected 0, 1 or 2");
    return c.found;
}

std::vector<finding> check_file(const std::string& path, const options& o)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {finding{path, 0, "cannot be read"}};
    image f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return check_image(path, f, o);
}

} // namespace engine_check
