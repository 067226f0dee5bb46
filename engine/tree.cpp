// The work key and the root-to-leaf descent shared by insertion, search and
// deletion.
#include "engine/tree.h"

#include "engine/engine.h"
#include "platform/runtime.h"

void build_work_key(const file_entry* m, const void* key, int32_t position, uint8_t* work)
{
    uint16_t n = key_length_of(m);
    memcpy(work, key, n);
    if (has_duplicates(m))
        put_u32be(work + n - 4, static_cast<uint32_t>(position));
}

// The node count of the file asked about last: every search starts a walk,
// and a file's size changes far less often, so the division is mostly saved.
static struct {
    uint32_t end;   // logical_end + 1
    uint16_t size;  // node_size; 0 before the first walk
    uint32_t limit; // end / size
} last_walk;

node_walk start_walk(file_entry* m)
{
    const file_entry* host = host_of(m);
    uint32_t end = static_cast<uint32_t>(field32(host, hdr::logical_end)) + 1;
    uint16_t size = field16(host, hdr::node_size);
    if (size == 0)
        return node_walk{0, 0};
    if (size != last_walk.size || end != last_walk.end) {
        last_walk.end = end;
        last_walk.size = size;
        last_walk.limit = end / size;
    }
    return node_walk{0, last_walk.limit};
}

void step_walk(node_walk* w)
{
    if (++w->steps > w->limit)
        engine_fatal_at(fatal_damaged_node, "step_walk"); // a cycle of links
}

node_buffer* settle_right(node_buffer* b, file_entry* m, const uint8_t* key, search_mode mode)
{
    node_walk w = start_walk(m);
    while (b && search_node(b, key, m, mode) == search_go_right) {
        step_walk(&w);
        bool leaf = is_leaf(b);
        b = fetch_node(right_link_of(b), m);
        // A right link that changes level: an entry found there would be
        // taken for one of the other kind (a record for a child, or back).
        if (b && is_leaf(b) != leaf)
            engine_fatal_at(fatal_damaged_node, "settle_right");
    }
    return b;
}

node_buffer* descend_to_leaf(file_entry* m, const uint8_t* key, search_mode mode, descent* d, int16_t no_entry,
                             int16_t no_leaf)
{
    int32_t at = root_of(m);
    uint16_t levels = 0;
    node_walk w = start_walk(m);
    if (d)
        d->depth = 0;
    for (;;) {
        if (at == 0)
            engine_fatal(no_leaf);
        step_walk(&w);
        node_buffer* b = fetch_node(at, m);
        if (!b)
            return nullptr;
        if (is_leaf(b))
            return settle_right(b, m, key, mode);
        int16_t r = search_node(b, key, m, search_mode::locate);
        if (r == search_go_right) {
            at = right_link_of(b);
            continue;
        }
        if (r == search_not_in_node)
            engine_fatal(no_entry);
        if (++levels > path_depth)
            engine_fatal_at(fatal_damaged_node, "descend_to_leaf"); // a cycle of child pointers
        if (d)
            d->path[d->depth++] = at;
        at = child_pointer(b, static_cast<uint16_t>(r));
    }
}

file_entry* lookup_tree(int16_t file)
{
    file_entry* m = lookup_entry(file);
    if (m && field16(host_of(m), hdr::file_type) == type_fixed) {
        fail(err_wrong_file_type);
        return nullptr;
    }
    return m;
}
