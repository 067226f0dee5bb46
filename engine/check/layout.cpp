// Decoding of header blocks, nodes and area headers from a file image.
#include "engine/check/layout.h"

#include "platform/bytes.h"

#include <cstdio>
#include <cstring>

namespace engine_check {

bool read_u8(const image& f, int64_t at, uint8_t* v)
{
    *v = 0;
    if (at < 0 || at + 1 > static_cast<int64_t>(f.size()))
        return false;
    *v = f[static_cast<size_t>(at)];
    return true;
}

bool read_u16(const image& f, int64_t at, uint16_t* v)
{
    *v = 0;
    if (at < 0 || at + 2 > static_cast<int64_t>(f.size()))
        return false;
    *v = get_u16le(f.data() + at);
    return true;
}

bool read_u32(const image& f, int64_t at, uint32_t* v)
{
    uint16_t lo, hi;
    bool ok = read_u16(f, at, &lo) && read_u16(f, at + 2, &hi);
    *v = ok ? (static_cast<uint32_t>(hi) << 16) | lo : 0;
    return ok;
}

bool decode_header(const image& f, int64_t at, header_block* h)
{
    *h = header_block{};
    h->offset = at;
    if (at < 0 || at + 64 > static_cast<int64_t>(f.size()))
        return false;
    auto w = [&](int off) {
        uint16_t v;
        read_u16(f, at + off, &v);
        return v;
    };
    auto d = [&](int off) {
        uint32_t v;
        read_u32(f, at + off, &v);
        return v;
    };
    auto b = [&](int off) { return f[at + off]; };
    h->format_id = w(0), h->node_size = w(2), h->record_length = w(4), h->extension_size = w(6);
    h->file_mode = w(8), h->file_type = w(10), h->reserved_12 = d(12);
    h->update_flag = b(16), h->key_type = b(17), h->duplicates = b(18), h->reserved_19 = b(19);
    h->active_count = static_cast<int32_t>(d(20)), h->free_chain = static_cast<int32_t>(d(24));
    h->logical_end = static_cast<int32_t>(d(28)), h->physical_end = static_cast<int32_t>(d(32));
    h->reserved_36 = d(36), h->root = static_cast<int32_t>(d(40)), h->reserved_44 = d(44), h->reserved_48 = w(48);
    h->leaf_limit = w(50), h->node_limit = w(52), h->leaf_capacity = w(54), h->node_capacity = w(56);
    h->key_length = w(58), h->member_count = w(60), h->member_number = w(62);
    h->zero = true;
    for (int i = 0; i < 64; i++)
        if (f[at + i])
            h->zero = false;
    return true;
}

std::vector<std::pair<std::string, std::string>> header_fields(const header_block& h)
{
    auto n = [](int64_t v) { return std::to_string(v); };
    auto x = [](uint32_t v) {
        char s[16];
        std::snprintf(s, sizeof s, "0x%X", v);
        return std::string(s);
    };
    return {
        {"format_id", n(h.format_id)},         {"node_size", n(h.node_size)},
        {"record_length", n(h.record_length)}, {"extension_size", n(h.extension_size)},
        {"file_mode", x(h.file_mode)},         {"file_type", n(h.file_type)},
        {"update_flag", n(h.update_flag)},     {"key_type", n(h.key_type)},
        {"duplicates", n(h.duplicates)},       {"active_count", n(h.active_count)},
        {"free_chain", n(h.free_chain)},       {"logical_end", n(h.logical_end)},
        {"physical_end", n(h.physical_end)},   {"root", n(h.root)},
        {"leaf_limit", n(h.leaf_limit)},       {"node_limit", n(h.node_limit)},
        {"leaf_capacity", n(h.leaf_capacity)}, {"node_capacity", n(h.node_capacity)},
        {"key_length", n(h.key_length)},       {"member_count", n(h.member_count)},
        {"member_number", n(h.member_number)},
    };
}

bool derive_geometry(uint16_t node_size, uint16_t key_length, bool duplicates, geometry* g)
{
    *g = geometry{};
    if (node_size < 14 || key_length == 0)
        return false;
    g->node_limit = static_cast<uint16_t>(node_size - 14);
    g->node_capacity = static_cast<uint16_t>(g->node_limit / (key_length + 4));
    if (g->node_capacity < 3)
        return false;
    if (duplicates) {
        g->leaf_capacity = static_cast<uint16_t>(g->node_limit / key_length);
        g->leaf_limit = static_cast<uint16_t>((g->leaf_capacity - 1) * key_length);
    } else {
        g->leaf_capacity = g->node_capacity;
        g->leaf_limit = static_cast<uint16_t>((key_length + 4) * g->leaf_capacity - key_length);
    }
    return true;
}

int64_t header_region_end(const header_block& h)
{
    if (h.file_type == 0) {
        uint16_t rl = h.record_length ? h.record_length : 1;
        uint16_t first = static_cast<uint16_t>(static_cast<uint16_t>(rl + 127) / rl * rl);
        return static_cast<uint16_t>(first - 1);
    }
    if (h.node_size == 0)
        return 63;
    if (h.file_type == 2)
        return h.node_size - 1;
    int64_t blocks = 64 * (static_cast<int64_t>(h.member_count) + 1);
    return (blocks + h.node_size - 1) / h.node_size * h.node_size - 1;
}

bool decode_node(const image& f, int32_t position, uint16_t node_size, node_view* n)
{
    *n = node_view{};
    n->position = position;
    if (position <= 0 || node_size < 14 || static_cast<int64_t>(position) + node_size > static_cast<int64_t>(f.size()))
        return false;
    uint32_t r, l;
    uint16_t c;
    read_u32(f, position, &r);
    read_u32(f, position + 4, &l);
    read_u16(f, position + 8, &c);
    read_u16(f, position + 10, &n->used);
    n->right = static_cast<int32_t>(r);
    n->left = static_cast<int32_t>(l);
    n->count = static_cast<int16_t>(c);
    n->leaf = f[position + 12];
    n->member = f[position + 13];
    n->keys = f.data() + position + 14;
    n->key_area = static_cast<uint16_t>(node_size - 14);
    return true;
}

tree_desc describe_tree(const header_block& h)
{
    tree_desc t;
    t.member = h.member_number;
    t.key_length = h.key_length;
    t.key_type = h.key_type;
    t.duplicates = h.duplicates == 1;
    t.node_size = h.node_size;
    derive_geometry(h.node_size, h.key_length, t.duplicates, &t.geo);
    t.root = h.root;
    return t;
}

uint16_t entry_size(const tree_desc& t, bool leaf)
{
    return static_cast<uint16_t>(t.key_length + ((leaf && t.duplicates) ? 0 : 4));
}

static uint16_t key_offset(const tree_desc& t, bool leaf) { return (leaf && t.duplicates) ? 0 : 4; }

const uint8_t* entry_key(const tree_desc& t, const node_view& n, int i)
{
    bool leaf = n.leaf == 1;
    return n.keys + (i - 1) * entry_size(t, leaf) + key_offset(t, leaf);
}

uint32_t entry_pointer(const tree_desc& t, const node_view& n, int i)
{
    bool leaf = n.leaf == 1;
    const uint8_t* k = entry_key(t, n, i);
    if (leaf && t.duplicates) {
        const uint8_t* p = k + t.key_length - 4;
        return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    }
    const uint8_t* p = k - 4;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

const uint8_t* node_high_key(const tree_desc& t, const node_view& n)
{
    return n.keys + (t.geo.leaf_capacity - 1) * entry_size(t, true) + key_offset(t, true);
}

int compare(const tree_desc& t, const uint8_t* a, const uint8_t* b)
{
    if ((t.key_type & ~0x10) == 1) {
        for (int j = t.key_length - 1; j >= 0; j--)
            if (a[j] != b[j])
                return a[j] < b[j] ? -1 : 1;
        return 0;
    }
    int c = std::memcmp(a, b, t.key_length);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool decode_area(const image& f, int32_t position, area_view* a)
{
    *a = area_view{};
    a->position = position;
    return read_u16(f, position - 6, &a->mark) && read_u16(f, position - 4, &a->space) &&
           read_u16(f, position - 2, &a->length);
}

std::string hex_bytes(const uint8_t* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

} // namespace engine_check
