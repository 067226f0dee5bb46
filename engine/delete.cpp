// Key deletion: the entry leaves its leaf and the leaf is written; nodes are
// never merged or freed and non-leaf bounds stay as they are.
#include "engine/engine.h"
#include "engine/tree.h"
#include "platform/runtime.h"

// Removes entry i of b (the entry the search found).
static void remove_entry(node_buffer* b, uint16_t i)
{
    uint16_t es = entry_size_of(b);
    uint16_t used = used_bytes_of(b);
    uint16_t at = static_cast<uint16_t>((i - 1) * es);
    if (i == static_cast<uint16_t>(key_count_of(b))) {
        b->cursor_offset = 0;
        b->cursor_size = 0;
        b->current_index = 0;
    } else {
        memmove(key_area(b) + at, key_area(b) + at + es, static_cast<size_t>(used - at - es));
        b->current_index = i;
        b->cursor_offset = at;
    }
    set_used_bytes(b, static_cast<uint16_t>(used - es));
}

// delete_key's work once the key is in the member's form: the descent to the
// leaf that would hold it, the checks that it is there with this position,
// and the removal of its entry, written back at once.
static int16_t delete_work_key(file_entry* m, const uint8_t* work, int32_t position)
{
    if (root_of(m) == 0)
        return fail(engine_error ? engine_error : err_key_not_found);
    node_buffer* leaf =
        descend_to_leaf(m, work, search_mode::locate, nullptr, fatal_delete_no_entry, fatal_delete_no_leaf);
    if (!leaf)
        return engine_error;
    uint16_t i = nsearch.found_index;
    int16_t count = key_count_of(leaf);
    if (nsearch.last_cmp != 0 || i == 0 || i > static_cast<uint16_t>(count))
        return fail(err_key_not_found);
    if (entry_position(leaf, i) != position)
        return fail(err_key_other_position);
    remove_entry(leaf, i);
    return fail(write_node(leaf, static_cast<int16_t>(count - 1)));
}

int16_t delete_key(int16_t file, const void* key, int32_t position)
{
    engine_error = 0;
    file_entry* m = lookup_tree(file);
    if (!m)
        return engine_error;
    uint8_t work[engine_max_key_length];
    build_work_key(m, key, position, work);
    return delete_work_key(m, work, position);
}

int32_t delete_key_value(int16_t file, const void* key)
{
    engine_error = 0;
    file_entry* m = lookup_tree(file);
    if (!m)
        return 0;
    if (has_duplicates(m)) {
        fail(err_delete_value_duplicates);
        return 0;
    }
    const uint8_t* k = static_cast<const uint8_t*>(key);
    int32_t position = search_core(m, k, search_mode::exact);
    if (position == 0) {
        if (engine_error == 0)
            fail(err_key_not_found);
        return 0;
    }
    return delete_work_key(m, k, position) == 0 ? position : 0;
}
