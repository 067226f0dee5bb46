// Key search and traversal: the search core, the member cursor, and the
// walks along the leaf links.
#include "engine/engine.h"
#include "engine/tree.h"
#include "platform/runtime.h"

// Where the last search ended.
struct search_result {
    uint8_t key[engine_max_key_length]; // copy of the key found at or above; first byte 0 when none
    int32_t node;                       // leaf the search ended in; 0 none
    uint16_t index;                     // entry index there
};
static search_result found;

static void clear_key(void* buffer)
{
    if (buffer)
        static_cast<uint8_t*>(buffer)[0] = 0;
}

static void copy_key(file_entry* m, void* buffer, const uint8_t* key)
{
    if (buffer)
        memcpy(buffer, key, key_length_of(m));
}

// The search core: 0 when nothing answers (engine_error tells a failure).
int32_t search_core(file_entry* m, const uint8_t* key, search_mode mode)
{
    found.key[0] = 0;
    found.node = 0;
    found.index = 0;
    if (root_of(m) == 0)
        return 0;
    node_buffer* leaf = descend_to_leaf(m, key, mode, nullptr, fatal_search_no_entry, fatal_search_no_leaf);
    if (!leaf)
        return 0;
    found.node = leaf->position;
    found.index = nsearch.found_index;
    if (nsearch.found_index == 0 || nsearch.found_index > static_cast<uint16_t>(key_count_of(leaf)))
        return 0;
    if (mode == search_mode::exact && nsearch.last_cmp != 0)
        return 0;
    // The key an exact search finds is the one it was given: only a search
    // for the least key at or above keeps a copy.
    if (mode == search_mode::at_least)
        memcpy(found.key, key_at(leaf, found.index), key_length_of(m));
    return entry_position(leaf, found.index);
}

// The result of the last search as the member's cursor.
static void set_cursor(file_entry* m)
{
    m->current_node = found.node;
    m->current_index = found.index;
}

static void clear_cursor(file_entry* m)
{
    m->current_node = 0;
    m->current_index = 0;
}

int32_t find_key(int16_t file, const void* key)
{
    engine_error = 0;
    file_entry* m = lookup_tree(file);
    if (!m)
        return 0;
    int32_t p = search_core(m, static_cast<const uint8_t*>(key), search_mode::exact);
    set_cursor(m);
    return p;
}

int32_t find_key_at_least(int16_t file, const void* target, void* found_key)
{
    engine_error = 0;
    file_entry* m = lookup_tree(file);
    if (!m)
        return 0;
    int32_t p = search_core(m, static_cast<const uint8_t*>(target), search_mode::at_least);
    if (p == 0) {
        clear_cursor(m);
        clear_key(found_key);
        return 0;
    }
    set_cursor(m);
    copy_key(m, found_key, found.key);
    return p;
}

int32_t find_key_after(int16_t file, const void* target, void* found_key)
{
    int32_t p = find_key_at_least(file, target, found_key);
    if (p != 0 && nsearch.last_cmp == 0)
        return next_key(file, found_key);
    return p;
}

int32_t next_key(int16_t file, void* found_key)
{
    engine_error = 0;
    file_entry* m = lookup_tree(file);
    if (!m)
        return 0;
    node_walk w = start_walk(m);
    while (m->current_node != 0) {
        step_walk(&w);
        node_buffer* b = fetch_node(m->current_node, m);
        if (!b)
            return 0;
        if (m->current_index < static_cast<uint16_t>(key_count_of(b))) {
            m->current_index++;
            copy_key(m, found_key, key_at(b, m->current_index));
            return entry_position(b, m->current_index);
        }
        m->current_node = right_link_of(b);
        m->current_index = 0;
    }
    clear_key(found_key);
    return 0;
}

// Steps to the leaf on the left of b (passing over empty leaves) and takes
// its last entry.
static int32_t previous_from_left(file_entry* m, node_buffer* b, void* found_key)
{
    node_walk w = start_walk(m);
    for (;;) {
        int32_t left = left_link_of(b);
        int32_t self = b->position;
        if (left == 0) {
            clear_cursor(m);
            clear_key(found_key);
            return 0;
        }
        step_walk(&w);
        b = fetch_node(left, m);
        if (!b)
            return 0;
        int16_t count = key_count_of(b);
        if (count < 0)
            engine_fatal(fatal_negative_count_prev);
        if (right_link_of(b) != self) {
            fail(err_broken_left_link);
            return 0;
        }
        m->current_node = b->position;
        m->current_index = static_cast<uint16_t>(count);
        if (count > 0) {
            copy_key(m, found_key, key_at(b, m->current_index));
            return entry_position(b, m->current_index);
        }
    }
}

int32_t previous_key(int16_t file, void* found_key)
{
    engine_error = 0;
    file_entry* m = lookup_tree(file);
    if (!m)
        return 0;
    if (m->current_node == 0) {
        clear_key(found_key);
        return 0;
    }
    node_buffer* b = fetch_node(m->current_node, m);
    if (!b)
        return 0;
    // Deletions since the cursor was set may have shortened the leaf: the
    // entry before the cursor is then the leaf's last one.
    uint16_t count = static_cast<uint16_t>(key_count_of(b));
    if (m->current_index > count + 1)
        m->current_index = static_cast<uint16_t>(count + 1);
    if (m->current_index > 1) {
        m->current_index--;
        copy_key(m, found_key, key_at(b, m->current_index));
        return entry_position(b, m->current_index);
    }
    return previous_from_left(m, b, found_key);
}

// Passes over empty leaves from b in one direction; the cursor takes the
// first leaf with entries.
static int32_t settle_on_entry(file_entry* m, node_buffer* b, bool rightwards, void* found_key)
{
    node_walk w = start_walk(m);
    while (b && key_count_of(b) == 0) {
        int32_t next = rightwards ? right_link_of(b) : left_link_of(b);
        if (next == 0) {
            clear_cursor(m);
            clear_key(found_key);
            return 0;
        }
        step_walk(&w);
        b = fetch_node(next, m);
    }
    if (!b)
        return 0;
    m->current_node = b->position;
    m->current_index = rightwards ? 1 : static_cast<uint16_t>(key_count_of(b));
    copy_key(m, found_key, key_at(b, m->current_index));
    return entry_position(b, m->current_index);
}

// Descends along the first (or last) entries to a leaf. The rightward
// descent follows right links on every level, the leaf level included, so
// that a node reachable only through a right link (an interrupted split)
// still counts as the rightmost.
static node_buffer* descend_edge(file_entry* m, bool leftmost)
{
    int32_t at = root_of(m);
    node_walk w = start_walk(m);
    for (uint16_t levels = 0;;) {
        if (at == 0)
            engine_fatal(leftmost ? fatal_first_no_leaf : fatal_last_no_leaf);
        step_walk(&w);
        node_buffer* b = fetch_node(at, m);
        if (!b)
            return nullptr;
        if (!leftmost && right_link_of(b) != 0) {
            at = right_link_of(b);
            continue;
        }
        if (is_leaf(b))
            return b;
        if (++levels > path_depth)
            engine_fatal_at(fatal_damaged_node, "descend_edge");
        uint16_t count = static_cast<uint16_t>(key_count_of(b));
        at = count == 0 ? 0 : child_pointer(b, leftmost ? 1 : count);
    }
}

static int32_t edge_key(int16_t file, void* found_key, bool leftmost)
{
    engine_error = 0;
    file_entry* m = lookup_tree(file);
    if (!m)
        return 0;
    if (root_of(m) == 0) {
        clear_cursor(m);
        clear_key(found_key);
        return 0;
    }
    node_buffer* leaf = descend_edge(m, leftmost);
    if (!leaf)
        return 0;
    return settle_on_entry(m, leaf, leftmost, found_key);
}

int32_t first_key(int16_t file, void* found_key) { return edge_key(file, found_key, true); }

int32_t last_key(int16_t file, void* found_key) { return edge_key(file, found_key, false); }

int32_t find_key_before(int16_t file, const void* target, void* found_key)
{
    int32_t p = find_key(file, target);
    if (p == 0 && engine_error != 0)
        return 0;
    return previous_key(file, found_key);
}

int32_t find_key_at_most(int16_t file, const void* target, void* found_key)
{
    int32_t p = find_key(file, target);
    if (p != 0) {
        file_entry* m = &eng.files[file];
        copy_key(m, found_key, static_cast<const uint8_t*>(target));
        return p;
    }
    if (engine_error != 0)
        return 0;
    return previous_key(file, found_key);
}
