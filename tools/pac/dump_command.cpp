// pac dump: an engine file decoded for people: header blocks by field name,
// every tree level by level, records with their marks; or the same as one
// JSON object (--json), or a member's B-tree for Graphviz (--dot, dump_dot.cpp).
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "engine/check/layout.h"
#include "tools/pac/dump_dot.h"
#include "tools/pac/json.h"
#include "tools/pac/subcommands.h"
#include "tools/pac/tree_walk.h"

namespace pac {

using namespace engine_check;

namespace {

// What a dump shows, as text or as JSON: one writer each.
struct dump_out {
    bool as_json = false;
    json j;
};

// A header field's text as a JSON number when it is one.
void json_value(json& j, const std::string& v)
{
    bool number = !v.empty() && v.size() < 12;
    for (size_t i = 0; i < v.size(); i++)
        number = number && ((v[i] >= '0' && v[i] <= '9') || (i == 0 && v[i] == '-' && v.size() > 1));
    if (number)
        j.number(std::stoll(v));
    else
        j.text(v);
}

void dump_header(dump_out& o, const header_block& h, int block)
{
    if (o.as_json) {
        o.j.open('{');
        o.j.field("block", block);
        o.j.field("offset", h.offset);
        o.j.key("fields");
        o.j.open('{');
        for (const auto& [name, value] : header_fields(h)) {
            o.j.key(name);
            json_value(o.j, value);
        }
        o.j.close('}');
        o.j.close('}');
        return;
    }
    std::printf("header block %d at %lld:\n", block, static_cast<long long>(h.offset));
    for (const auto& [name, value] : header_fields(h))
        std::printf("  %-15s %s\n", name.c_str(), value.c_str());
}

int shown_entries(const tree_desc& t, const node_view& n)
{
    int most = n.leaf == 1 ? t.geo.leaf_capacity - 1 : t.geo.node_capacity;
    return n.count < 0 ? 0 : (n.count > most ? most : n.count);
}

void dump_node_json(json& j, const tree_desc& t, const node_view& n)
{
    j.open('{');
    j.field("position", n.position);
    j.key("leaf");
    j.boolean(n.leaf == 1);
    j.field("keys", n.count);
    j.field("used", n.used);
    j.field("right", n.right);
    j.field("left", n.left);
    j.field("member", n.member);
    j.key("entries");
    j.open('[');
    for (int i = 1; i <= shown_entries(t, n); i++) {
        j.open('{');
        j.field("key", hex_bytes(entry_key(t, n, i), t.key_length));
        j.field(n.leaf == 1 ? "record" : "child", static_cast<int64_t>(entry_pointer(t, n, i)));
        j.close('}');
    }
    j.close(']');
    if (n.leaf == 1 && t.geo.leaf_capacity > 0)
        j.field("high_key", hex_bytes(node_high_key(t, n), t.key_length));
    j.close('}');
}

void dump_node(const tree_desc& t, const node_view& n)
{
    std::printf("    node %d: %s, keys %d, used %u, right %d, left %d, member %u\n", n.position,
                n.leaf == 1 ? "leaf" : "non-leaf", n.count, n.used, n.right, n.left, n.member);
    for (int i = 1; i <= shown_entries(t, n); i++)
        std::printf("      %3d %s x%s %u\n", i, n.leaf == 1 ? "record" : "child ",
                    hex_bytes(entry_key(t, n, i), t.key_length).c_str(), entry_pointer(t, n, i));
    if (n.leaf == 1 && t.geo.leaf_capacity > 0)
        std::printf("      high key x%s\n", hex_bytes(node_high_key(t, n), t.key_length).c_str());
}

void dump_tree(dump_out& o, const image& f, const tree_desc& t, const std::string& title, int member)
{
    tree_levels w = walk_tree(f, t);
    if (o.as_json) {
        json& j = o.j;
        j.open('{');
        j.field("member", member);
        j.field("title", title);
        j.field("key_length", t.key_length);
        j.field("key_type", t.key_type);
        j.key("duplicates");
        j.boolean(t.duplicates);
        j.field("root", t.root);
        j.key("levels");
        j.open('[');
        for (const auto& level : w.levels) {
            j.open('[');
            for (const node_view& n : level)
                dump_node_json(j, t, n);
            j.close(']');
        }
        j.close(']');
        if (w.beyond_end != 0)
            j.field("node_beyond_end", w.beyond_end);
        j.close('}');
        return;
    }
    std::printf("%s: key length %u, key type %u, duplicates %d, root %d\n", title.c_str(), t.key_length, t.key_type,
                t.duplicates ? 1 : 0, t.root);
    for (size_t level = 0; level < w.levels.size(); level++) {
        std::printf("  level %zu:\n", level);
        for (const node_view& n : w.levels[level])
            dump_node(t, n);
    }
    if (w.beyond_end != 0)
        std::printf("    node %d: beyond the end of the file\n", w.beyond_end);
}

void dump_fixed(dump_out& o, const image& f, const header_block& h)
{
    std::set<int32_t> chain = free_chain_of(f, h);
    if (!o.as_json)
        std::printf("records (length %u):\n", h.record_length);
    o.j.key("records");
    o.j.open('[');
    int64_t p = header_region_end(h) + 1;
    for (; h.record_length != 0 && p + h.record_length - 1 <= h.logical_end; p += h.record_length) {
        if (p + h.record_length > static_cast<int64_t>(f.size()))
            break; // a damaged logical end: the slots beyond the file hold nothing to show
        bool released = chain.count(static_cast<int32_t>(p)) != 0;
        std::string data = hex_bytes(f.data() + p, h.record_length);
        if (o.as_json) {
            o.j.open('{');
            o.j.field("position", p);
            o.j.field("state", released ? "released" : "active");
            o.j.field("data", data);
            o.j.close('}');
        } else {
            std::printf("  %lld %s x%s\n", static_cast<long long>(p), released ? "released" : "active  ", data.c_str());
        }
    }
    o.j.close(']');
    if (h.record_length != 0 && p + h.record_length - 1 <= h.logical_end) {
        if (o.as_json)
            o.j.field("slots_beyond_end_from", p);
        else
            std::printf("  %lld: the slots up to the logical end %d lie beyond the end of the file (%zu bytes)\n",
                        static_cast<long long>(p), h.logical_end, f.size());
    }
}

const char* area_kind(uint16_t mark)
{
    return mark == mark_record ? "record" : mark == mark_free ? "free" : mark == mark_node ? "node" : "BAD MARK";
}

void dump_variable(dump_out& o, const image& f, const header_block& h)
{
    if (!o.as_json)
        std::printf("areas:\n");
    o.j.key("areas");
    o.j.open('[');
    for (int64_t pos = header_region_end(h) + 1; pos <= h.logical_end;) {
        area_view a;
        if (!decode_area(f, static_cast<int32_t>(pos + 6), &a)) {
            if (!o.as_json)
                std::printf("  %lld: header beyond the end of the file\n", static_cast<long long>(pos + 6));
            break;
        }
        bool with_data = a.mark == mark_record && a.length && static_cast<size_t>(a.position) + a.length <= f.size();
        if (o.as_json) {
            o.j.open('{');
            o.j.field("position", a.position);
            o.j.field("kind", area_kind(a.mark));
            o.j.field("mark", a.mark);
            o.j.field("space", a.space);
            o.j.field("length", a.length);
            if (with_data)
                o.j.field("data", hex_bytes(f.data() + a.position, a.length));
            o.j.close('}');
        } else {
            std::printf("  %d: %s (mark %04X), space %u, data length %u", a.position, area_kind(a.mark), a.mark,
                        a.space, a.length);
            if (with_data)
                std::printf(", data x%s", hex_bytes(f.data() + a.position, a.length).c_str());
            std::printf("\n");
        }
        pos += 6 + static_cast<int64_t>(a.space);
    }
    o.j.close(']');
}

// Text: the host tree, then each member's header block and tree, in file
// order (members reserved and never defined said so).
void dump_index_text(dump_out& o, const image& f, const header_block& h)
{
    dump_tree(o, f, describe_tree(h), "member 0", 0);
    for (uint16_t k = 1; k <= h.member_count && k <= 31; k++) {
        header_block m;
        if (!decode_header(f, 64 * k, &m) || m.zero) {
            std::printf("member %u: reserved, not defined\n", k);
            continue;
        }
        dump_header(o, m, k);
        dump_tree(o, f, describe_tree(m), "member " + std::to_string(k), k);
    }
}

void dump_json(const std::string& name, const image& f, const header_block& h)
{
    dump_out o;
    o.as_json = true;
    json& j = o.j;
    j.open('{');
    j.field("file", name);
    j.field("size", static_cast<int64_t>(f.size()));
    std::vector<member_tree> trees = trees_of(f, h);
    j.key("headers");
    j.open('[');
    for (const member_tree& m : trees)
        dump_header(o, m.header, m.member);
    if (trees.empty())
        dump_header(o, h, 0);
    j.close(']');
    j.key("trees");
    j.open('[');
    for (const member_tree& m : trees)
        dump_tree(o, f, m.tree, h.file_type == 2 ? "free-space index" : "member " + std::to_string(m.member), m.member);
    j.close(']');
    if (h.file_type == 0)
        dump_fixed(o, f, h);
    if (h.file_type == 2)
        dump_variable(o, f, h);
    j.close('}');
    std::printf("%s\n", j.str().c_str());
}

} // namespace

int dump_command(int argc, char** argv)
{
    bool as_json = false, as_dot = false;
    std::vector<const char*> rest;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--json") == 0)
            as_json = true;
        else if (std::strcmp(argv[i], "--dot") == 0)
            as_dot = true;
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            return usage_error("dump", std::string("unknown option ") + argv[i]);
        else
            rest.push_back(argv[i]);
    }
    if (as_json && as_dot)
        return usage_error("dump", "--json and --dot exclude each other");
    if (rest.empty() || rest.size() > (as_dot ? 2u : 1u))
        return usage_error("dump", as_dot ? "a file and at most one member are needed" : "one file is needed");
    image f;
    header_block h;
    if (int code = load_engine_file("dump", rest[0], &f, &h))
        return code;
    if (as_dot)
        return dump_dot(rest[0], f, h, rest.size() == 2 ? rest[1] : nullptr);
    if (as_json) {
        dump_json(rest[0], f, h);
        return 0;
    }
    dump_out o;
    std::printf("%s: %zu bytes\n", rest[0], f.size());
    dump_header(o, h, 0);
    if (h.file_type == 0)
        dump_fixed(o, f, h);
    else if (h.file_type == 2) {
        dump_variable(o, f, h);
        dump_tree(o, f, describe_tree(h), "free-space index", 0);
    } else if (h.file_type == 1)
        dump_index_text(o, f, h);
    return 0;
}

} // namespace pac
