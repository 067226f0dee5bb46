// add_key: descent by key, insertion into the leaf, bottom-up splits with a
// new root when the old root splits. Nodes are written right node first,
// then the old node, then the right neighbour's left link, then the parent,
// so every written node stays reachable through right links.
#include "engine/engine.h"
#include "engine/tree.h"
#include "platform/runtime.h"

// Places one entry at slot, which it marks used.
static void insert_entry(node_buffer* b, const uint8_t* key, int32_t pointer, insertion_slot* slot)
{
    if (slot->cmp > 0 || slot->positive_cmp < 0)
        engine_fatal(fatal_no_insertion_point);
    uint16_t es = entry_size_of(b);
    uint16_t used = used_bytes_of(b);
    uint16_t at = used; // append
    if (slot->cmp < 0) {
        slot->cmp = static_cast<int16_t>(-slot->cmp);
        if (slot->index == 0 || static_cast<uint16_t>((slot->index - 1) * es) > used)
            engine_fatal(fatal_no_insertion_point);
        at = static_cast<uint16_t>((slot->index - 1) * es);
        memmove(key_area(b) + at + es, key_area(b) + at, used - at);
        if (b->current_index >= slot->index && b->current_index != 0) {
            b->current_index++;
            b->cursor_offset = static_cast<uint16_t>(b->cursor_offset + es);
        }
    }
    uint8_t* entry = key_area(b) + at;
    if (b->format != format_key_only) {
        put_u32le(entry, static_cast<uint32_t>(pointer));
        entry += 4;
    }
    memcpy(entry, key, b->key_length);
    set_used_bytes(b, static_cast<uint16_t>(used + es));
}

// A buffer changed in memory whose change never reached the disk must not
// be found again as a copy of its node.
static void discard_unwritten(node_buffer* b)
{
    if (b && b->state == buffer_clean)
        b->file = -1;
}

static int16_t new_root(file_entry* m, int32_t first, int32_t second, const uint8_t* key)
{
    node_buffer* r = new_node(m);
    if (!r)
        return engine_error;
    shape_node(r, m, second == 0);
    insertion_slot end = append_slot;
    insert_entry(r, key, first, &end);
    uint8_t infinity[engine_max_key_length];
    memset(infinity, 0xFF, sizeof infinity);
    int16_t count = 1;
    if (second == 0) {
        memcpy(high_key(r), infinity, r->key_length);
    } else {
        insert_entry(r, infinity, second, &end);
        count = 2;
    }
    int16_t rc = write_node(r, count);
    if (rc)
        return rc;
    set_field32(m, hdr::root, r->position);
    return write_headers(m);
}

static uint16_t split_point(uint16_t n, uint16_t mode, const node_buffer* b)
{
    uint16_t k;
    if (mode == split_middle)
        k = static_cast<uint16_t>(n / 2);
    else if (mode == split_six_sevenths)
        k = static_cast<uint16_t>((static_cast<uint32_t>(n) * 6) / 7);
    else
        k = static_cast<uint16_t>(n / 7 + 1);
    if (static_cast<uint32_t>(k) * entry_size_of(b) > b->limit)
        k = static_cast<uint16_t>(n / 2);
    return k;
}

// Moves entries k + 1 .. n of b into the fresh node r and links r in on
// b's right; leaves get their high keys.
static void divide_node(node_buffer* b, node_buffer* r, uint16_t k, uint16_t n, const uint8_t* separator,
                        const uint8_t* saved_high)
{
    uint16_t es = entry_size_of(b);
    memcpy(key_area(r), key_area(b) + k * es, static_cast<uint32_t>(n - k) * es);
    set_used_bytes(r, static_cast<uint16_t>((n - k) * es));
    set_used_bytes(b, static_cast<uint16_t>(k * es));
    if (is_leaf(b)) {
        memcpy(high_key(r), saved_high, b->key_length);
        memcpy(high_key(b), separator, b->key_length);
    }
    set_right_link(r, right_link_of(b));
    if (is_leaf(b))
        set_left_link(r, b->position);
    set_right_link(b, r->position);
}

// Writes the left link of the leaf to the right of r.
static int16_t link_right_neighbour(node_buffer* r, file_entry* m)
{
    int32_t right = right_link_of(r);
    int32_t self = r->position;
    node_buffer* nb = fetch_node(right, m);
    if (!nb)
        return engine_error;
    if (!is_leaf(nb))
        engine_fatal_at(fatal_damaged_node, "link_right_neighbour"); // a leaf's right link into another level
    set_left_link(nb, self);
    return write_node(nb, key_count_of(nb));
}

// The parent of a split node, moved right until it covers key; its entry
// for the split node then points at right, and the old pointer comes back.
static node_buffer* parent_for(int32_t at, file_entry* m, const uint8_t* key, int32_t right, int32_t* pointer)
{
    node_buffer* p = settle_right(fetch_node(at, m), m, key, search_mode::locate);
    if (!p)
        return nullptr;
    if (nsearch.found_index == 0 || nsearch.found_index > static_cast<uint16_t>(key_count_of(p)))
        engine_fatal(fatal_add_no_entry);
    uint16_t i = nsearch.found_index;
    *pointer = child_pointer(p, i);
    put_u32le(key_at(p, i) - 4, static_cast<uint32_t>(right));
    return p;
}

static int16_t insert_with_split(node_buffer* b, file_entry* m, const uint8_t* key_in, int32_t pointer, uint16_t mode,
                                 descent* d)
{
    uint8_t key[engine_max_key_length], separator[engine_max_key_length], saved_high[engine_max_key_length];
    uint16_t kl = key_length_of(m);
    memcpy(key, key_in, kl);
    for (;;) {
        uint16_t n = static_cast<uint16_t>(key_count_of(b) + 1);
        if (is_leaf(b))
            memcpy(saved_high, high_key(b), kl);
        insertion_slot slot = slot_of_search(); // the leaf's, then each parent's
        if (slot.index == 0 || slot.index > n - 1)
            slot.cmp = 0; // the search ended past the last entry: append
        insert_entry(b, key, pointer, &slot);
        if (used_bytes_of(b) <= b->limit)
            return write_node(b, static_cast<int16_t>(n));
        node_buffer* r = new_node(m);
        if (!r) {
            discard_unwritten(b);
            return engine_error;
        }
        shape_node(r, m, is_leaf(b));
        uint16_t k = split_point(n, mode, b);
        memcpy(separator, key_at(b, k), kl);
        divide_node(b, r, k, n, separator, saved_high);
        int16_t rc = write_node(r, static_cast<int16_t>(n - k));
        if (rc) {
            discard_unwritten(b);
            return rc;
        }
        if ((rc = write_node(b, static_cast<int16_t>(k))) != 0)
            return rc;
        if (is_leaf(r) && right_link_of(r) != 0 && (rc = link_right_neighbour(r, m)) != 0)
            return rc;
        int32_t right = r->position;
        if (d->depth == 0) {
            // B is on the root's level: normally the root itself, but after
            // an interrupted root split it lies to the root's right, and the
            // new root must still cover the whole level from its left end.
            return new_root(m, root_of(m), right, separator);
        }
        memcpy(key, separator, kl);
        b = parent_for(d->path[--d->depth], m, key, right, &pointer);
        if (!b)
            return engine_error;
    }
}

int16_t add_key(int16_t file, const void* key, int32_t position, uint16_t split_mode)
{
    engine_error = 0;
    file_entry* m = lookup_tree(file);
    if (!m)
        return engine_error;
    if (position == 0)
        return fail(err_position_zero_key);
    uint8_t work[engine_max_key_length];
    build_work_key(m, key, position, work);
    if (root_of(m) == 0)
        return fail(new_root(m, position, 0, work));
    descent d;
    node_buffer* leaf = descend_to_leaf(m, work, search_mode::locate, &d, fatal_add_no_entry, fatal_add_no_leaf);
    if (!leaf)
        return engine_error;
    if (nsearch.last_cmp == 0)
        return fail(err_duplicate_key);
    return fail(insert_with_split(leaf, m, work, position, split_mode, &d));
}
