// The node buffer pool (least recently used by 16-bit stamps, write-through),
// node allocation, entry addressing, key comparison and the node search.
#include "engine/node.h"

#include "engine/area.h"
#include "engine/engine.h"
#include "platform/runtime.h"

node_search_state nsearch;

static uint16_t* buffer_stamp(int16_t i) { return &eng.buffers[i].stamp; }

void stamp_buffer(node_buffer* b)
{
    eng.buffer_counter++;
    if (eng.buffer_counter == 0)
        eng.buffer_counter = renormalise_stamps(buffer_stamp, eng.buffer_count, nullptr);
    b->stamp = eng.buffer_counter;
}

static file_entry* owner_of(const node_buffer* b) { return &eng.files[b->file]; }

// Writes b's image to its node position; the buffer is clean on success.
static int16_t flush_node(node_buffer* b)
{
    file_entry* m = owner_of(b);
    if (b->image[node::member_number] != static_cast<uint8_t>(field16(m, hdr::member_number)))
        engine_fatal(fatal_node_member_write);
    file_entry* host = host_of(m);
    int16_t rc = transfer(dir_write, host, b->position, b->image, field16(host, hdr::node_size));
    if (rc == 0)
        b->state = buffer_clean;
    return rc;
}

int16_t write_node(node_buffer* b, int16_t key_count)
{
    if (key_count < 0)
        engine_fatal(fatal_negative_count_write);
    stamp_buffer(b);
    b->state = buffer_modified;
    put_u16le(b->image + node::key_count, static_cast<uint16_t>(key_count));
    int16_t rc = flush_node(b);
    if (rc != 0) {
        // The change did not reach the disk: the node is read afresh next
        // time, so that no later write depends on it.
        b->state = buffer_clean;
        b->file = -1;
    }
    return rc;
}

node_buffer* take_buffer()
{
    node_buffer* pick = &eng.buffers[0];
    for (int16_t i = 1; i < eng.buffer_count; i++)
        if (eng.buffers[i].stamp <= pick->stamp)
            pick = &eng.buffers[i];
    if (pick->file >= 0 && pick->state == buffer_modified && flush_node(pick) != 0)
        return nullptr;
    return pick;
}

void shape_node(node_buffer* b, const file_entry* m, bool leaf)
{
    b->image[node::leaf_flag] = leaf ? 1 : 0;
    bool dup = has_duplicates(m);
    if (leaf) {
        b->capacity = field16(m, hdr::leaf_capacity);
        b->limit = field16(m, hdr::leaf_limit);
        b->format = dup ? format_key_only : format_pointer_key;
    } else {
        b->capacity = field16(m, hdr::node_capacity);
        b->limit = field16(m, hdr::node_limit);
        b->format = dup ? format_child_key : format_pointer_key;
    }
}

// A node read from the file must fit its buffer: its entries exactly fill
// the used bytes, and these stay within the limit of its kind.
static bool node_is_sound(const node_buffer* b)
{
    int16_t count = key_count_of(b);
    uint8_t flag = b->image[node::leaf_flag];
    if (count < 0 || flag > 1)
        return false;
    if (static_cast<uint32_t>(count) * entry_size_of(b) != used_bytes_of(b))
        return false;
    return used_bytes_of(b) <= b->limit;
}

static void clear_cursor(node_buffer* b)
{
    b->cursor_offset = 0;
    b->cursor_size = 0;
    b->current_index = 0;
}

node_buffer* fetch_node(int32_t position, file_entry* m)
{
    if (position == 0)
        engine_fatal(fatal_node_position_zero);
    for (int16_t i = 0; i < eng.buffer_count; i++) {
        node_buffer* b = &eng.buffers[i];
        if (b->position == position && b->file == m->number) {
            stamp_buffer(b);
            return b;
        }
    }
    node_buffer* b = take_buffer();
    if (!b)
        return nullptr;
    file_entry* host = host_of(m);
    b->position = position;
    b->file = m->number;
    b->state = buffer_clean;
    b->key_length = key_length_of(m);
    b->compression = static_cast<uint8_t>(field8(m, hdr::key_type) & 0x0C);
    clear_cursor(b);
    stamp_buffer(b);
    if (transfer(dir_read, host, position, b->image, field16(host, hdr::node_size)) != 0) {
        b->file = -1; // the buffer holds no copy of the node
        return nullptr;
    }
    if (b->image[node::member_number] != static_cast<uint8_t>(field16(m, hdr::member_number)))
        engine_fatal(fatal_node_member_read);
    shape_node(b, m, b->image[node::leaf_flag] == 1);
    if (!node_is_sound(b)) {
        b->file = -1;
        engine_fatal_at(fatal_damaged_node, "fetch_node");
    }
    return b;
}

node_buffer* new_node(file_entry* m)
{
    file_entry* host = host_of(m);
    uint16_t size = field16(host, hdr::node_size);
    int32_t p;
    if (field16(host, hdr::file_type) == type_variable) {
        p = grow_file(m, static_cast<uint16_t>(size + area_header_size));
        if (p == 0)
            return nullptr;
        p += area_header_size;
        uint8_t area[area_header_size];
        put_u16le(area, mark_node);
        put_u16le(area + 2, size);
        put_u16le(area + 4, size);
        if (transfer(dir_write, host, p - area_header_size, area, area_header_size) != 0)
            return nullptr;
    } else {
        p = grow_file(m, size);
        if (p == 0)
            return nullptr;
    }
    if (write_headers(host) != 0)
        return nullptr;
    node_buffer* b = take_buffer();
    if (!b)
        return nullptr;
    memset(b->image, 0, static_cast<uint32_t>(eng.node_size) + node_slack);
    b->position = p;
    b->file = m->number;
    b->key_length = key_length_of(m);
    b->compression = static_cast<uint8_t>(field8(m, hdr::key_type) & 0x0C);
    b->state = buffer_modified;
    b->image[node::member_number] = static_cast<uint8_t>(field16(m, hdr::member_number));
    clear_cursor(b);
    stamp_buffer(b);
    return b;
}

uint8_t* key_at(node_buffer* b, uint16_t i)
{
    if (b->compression)
        engine_fatal(fatal_compressed_keys);
    b->current_index = i;
    b->cursor_size = entry_size_of(b);
    b->cursor_offset = static_cast<uint16_t>((i - 1) * b->cursor_size);
    return key_area(b) + b->cursor_offset + key_offset_of(b);
}

uint8_t* high_key(node_buffer* b)
{
    return key_area(b) + (b->capacity - 1) * entry_size_of(b) + key_offset_of(b);
}

int32_t child_pointer(node_buffer* b, uint16_t i)
{
    if (b->format == format_key_only)
        engine_fatal(fatal_no_child_pointer);
    return static_cast<int32_t>(get_u32le(key_at(b, i) - 4));
}

int32_t entry_position(node_buffer* b, uint16_t i)
{
    uint8_t* k = key_at(b, i);
    if (b->format == format_key_only)
        return static_cast<int32_t>(get_u32be(k + b->key_length - 4));
    return static_cast<int32_t>(get_u32le(k - 4));
}

int16_t compare_keys(const uint8_t* a, const uint8_t* b, const file_entry* m)
{
    uint8_t t = static_cast<uint8_t>(field8(m, hdr::key_type) & ~0x10);
    uint16_t n = key_length_of(m);
    if (t == 0) {
        for (uint16_t j = 0; j < n; j++)
            if (a[j] != b[j])
                return static_cast<int16_t>(a[j] > b[j] ? j + 1 : -(j + 1));
        return 0;
    }
    if (t == 1) {
        for (uint16_t j = n; j > 0; j--)
            if (a[j - 1] != b[j - 1])
                return static_cast<int16_t>(a[j - 1] - b[j - 1]);
        return 0;
    }
    engine_fatal(fatal_key_type);
}

static int16_t go_right()
{
    nsearch.last_cmp = 1;
    nsearch.found_index = 0;
    return search_go_right;
}

// The node search within entries lo..hi: halve the range to at most 3
// candidates, then scan them.
static int16_t search_range(node_buffer* b, const uint8_t* key, const file_entry* m, search_mode mode, uint16_t lo,
                            uint16_t hi)
{
    while (hi - lo + 1 > 3) {
        uint16_t mid = static_cast<uint16_t>(lo + (hi - lo + 1) / 2);
        int16_t c = compare_keys(key, key_at(b, mid), m);
        nsearch.last_cmp = c;
        if (c == 0) {
            nsearch.found_index = mid;
            return static_cast<int16_t>(mid);
        }
        if (c > 0)
            lo = static_cast<uint16_t>(mid + 1);
        else
            hi = mid;
    }
    if (lo > hi)
        engine_fatal(fatal_search_bounds);
    for (uint16_t i = lo; i <= hi; i++) {
        int16_t c = compare_keys(key, key_at(b, i), m);
        nsearch.last_cmp = c;
        nsearch.found_index = i;
        if (mode == search_mode::exact && c < 0)
            return search_not_in_node;
        if (c <= 0)
            return static_cast<int16_t>(i);
        nsearch.last_positive_cmp = c;
    }
    if (mode == search_mode::at_least && right_link_of(b) != 0)
        return go_right();
    nsearch.last_cmp = nsearch.last_positive_cmp;
    nsearch.found_index = static_cast<uint16_t>(key_count_of(b) + 1);
    return search_not_in_node;
}

int16_t search_node(node_buffer* b, const uint8_t* key, const file_entry* m, search_mode mode)
{
    uint16_t count = static_cast<uint16_t>(key_count_of(b));
    nsearch.last_positive_cmp = 0;
    if (is_leaf(b)) {
        if (compare_keys(key, high_key(b), m) > 0)
            return go_right();
        if (mode == search_mode::at_least && count == 0 && right_link_of(b) != 0)
            return go_right();
    } else if (count > 0 && compare_keys(key, key_at(b, count), m) > 0) {
        return go_right();
    }
    if (count == 0) {
        nsearch.found_index = 0;
        nsearch.last_cmp = -1;
        return search_not_in_node;
    }
    return search_range(b, key, m, mode, 1, count);
}
