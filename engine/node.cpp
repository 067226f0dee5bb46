// The node buffer pool (least recently used by 16-bit stamps, write-through),
// node allocation, entry addressing, key comparison and the node search.
#include "engine/node.h"

#include "engine/area.h"
#include "engine/engine.h"
#include "platform/runtime.h"

node_search_state nsearch;

static uint16_t* buffer_stamp(int16_t i) { return &eng.buffers[i].stamp; }

// stamp_buffer, inline for this file's callers.
static inline void give_stamp(node_buffer* b)
{
    eng.buffer_counter++;
    if (eng.buffer_counter == 0)
        eng.buffer_counter = renormalise_stamps(buffer_stamp, eng.buffer_count, nullptr);
    b->stamp = eng.buffer_counter;
}

void stamp_buffer(node_buffer* b) { give_stamp(b); }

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

// The least recently used buffer: the smallest stamp, among equal stamps
// the later buffer. The stamps are compared without a branch (which buffer
// wins is as good as random).
static node_buffer* least_recent()
{
    node_buffer* pick = eng.buffers + eng.buffer_count - 1;
    uint16_t least = pick->stamp; // pick's stamp
    for (node_buffer* c = pick; c-- != eng.buffers;) {
        bool older = c->stamp < least;
        pick = older ? c : pick;
        least = older ? c->stamp : least;
    }
    return pick;
}

// The buffer, written first when modified; null on a write failure.
static node_buffer* written_out(node_buffer* pick)
{
    if (pick->file >= 0 && pick->state == buffer_modified && flush_node(pick) != 0)
        return nullptr;
    return pick;
}

node_buffer* take_buffer() { return written_out(least_recent()); }

// shape_node, inline for this file's callers.
static inline void shape_as(node_buffer* b, const file_entry* m, bool leaf)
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

void shape_node(node_buffer* b, const file_entry* m, bool leaf) { shape_as(b, m, leaf); }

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
    int16_t file = m->number;
    // One pass finds the first buffer holding the node and, for a node not
    // held, the buffer least_recent would pick (the smallest stamp, among
    // equal stamps the later buffer).
    node_buffer* end = eng.buffers + eng.buffer_count;
    node_buffer* pick = eng.buffers;
    uint16_t least = pick->stamp;
    for (node_buffer* h = eng.buffers; h != end; h++) {
        if (h->position == position && h->file == file) {
            give_stamp(h);
            return h;
        }
        bool older = h->stamp <= least;
        pick = older ? h : pick;
        least = older ? h->stamp : least;
    }
    node_buffer* b = written_out(pick);
    if (!b)
        return nullptr;
    file_entry* host = host_of(m);
    b->position = position;
    b->file = file;
    b->state = buffer_clean;
    b->key_length = key_length_of(m);
    b->compression = static_cast<uint8_t>(field8(m, hdr::key_type) & 0x0C);
    clear_cursor(b);
    give_stamp(b);
    if (transfer(dir_read, host, position, b->image, field16(host, hdr::node_size)) != 0) {
        b->file = -1; // the buffer holds no copy of the node
        return nullptr;
    }
    if (b->image[node::member_number] != static_cast<uint8_t>(field16(m, hdr::member_number)))
        engine_fatal(fatal_node_member_read);
    shape_as(b, m, b->image[node::leaf_flag] == 1);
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

// high_key, inline for this file's callers.
static inline uint8_t* high_key_address(node_buffer* b)
{
    return key_area(b) + (b->capacity - 1) * entry_size_of(b) + key_offset_of(b);
}

uint8_t* high_key(node_buffer* b) { return high_key_address(b); }

// The comparison of key type t (bit 4 masked off) over n bytes; see
// compare_keys.
static inline int16_t compare_typed(const uint8_t* a, const uint8_t* b, uint8_t t, uint16_t n)
{
    if (t == 0) {
        // Four bytes at a time, most significant first: the first word that
        // differs orders the keys, and its leading equal bits tell the byte.
        unsigned j = 0;
        for (; j + 4 <= n; j += 4) {
            uint32_t x = get_u32be(a + j), y = get_u32be(b + j);
            if (x != y) {
                int d = static_cast<int>(j + static_cast<unsigned>(__builtin_clz(x ^ y)) / 8 + 1);
                return static_cast<int16_t>(x > y ? d : -d);
            }
        }
        for (; j < n; j++)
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

static inline uint8_t key_type_of(const file_entry* m)
{
    return static_cast<uint8_t>(field8(m, hdr::key_type) & ~0x10);
}

int16_t compare_keys(const uint8_t* a, const uint8_t* b, const file_entry* m)
{
    return compare_typed(a, b, key_type_of(m), key_length_of(m));
}

static int16_t go_right()
{
    nsearch.last_cmp = 1;
    nsearch.found_index = 0;
    return search_go_right;
}

// What one node search compares with: the search key, the key type and
// length, and the keys of the node's entries. The entry addressed last
// becomes the buffer's cursor when the search ends, as key_at would leave it.
struct node_probe {
    node_buffer* b;
    const uint8_t* key;  // the search key
    const uint8_t* keys; // key of entry 1; entry i's at (i - 1) * size
    uint16_t size;       // entry size
    uint16_t length;     // key length
    uint8_t type;        // key type, bit 4 masked off
    uint16_t addressed;  // entry compared last; 0 none
};

static node_probe start_probe(node_buffer* b, const uint8_t* key, const file_entry* m)
{
    return node_probe{b, key, key_area(b) + key_offset_of(b), entry_size_of(b), key_length_of(m), key_type_of(m), 0};
}

// Compares the search key with entry i's key (the first entry addressed
// ends the engine for compressed keys, as key_at does).
static inline int16_t compare_entry(node_probe* p, uint16_t i)
{
    if (p->addressed == 0 && p->b->compression)
        engine_fatal(fatal_compressed_keys);
    p->addressed = i;
    return compare_typed(p->key, p->keys + static_cast<uint16_t>((i - 1) * p->size), p->type, p->length);
}

static int16_t end_probe(const node_probe* p, int16_t result)
{
    if (p->addressed)
        key_at(p->b, p->addressed);
    return result;
}

// compare_typed's answer for key type 0 when the first words x (search key)
// and y differ.
static inline int16_t word_order(uint32_t x, uint32_t y)
{
    // (| 1 changes no count of leading zeros of words that differ, and keeps
    // the count defined for equal ones, whose answer is not used.)
    int16_t d = static_cast<int16_t>(__builtin_clz((x ^ y) | 1) / 8 + 1);
    return x > y ? d : static_cast<int16_t>(-d);
}

// The node search for key type 0, keys of 4 bytes or more, in a node of
// uncompressed keys: the entries the search by whole keys (search_entries)
// compares, in the same order and with the same results, each decided by
// the keys' first words where these differ (most do), with the search
// state and the cursor set in place of a probe. Its parts follow.
struct word_search {
    node_buffer* b;
    const uint8_t* key;  // the search key
    uint32_t x;          // its first word
    const uint8_t* keys; // key of entry 1; entry i's at (i - 1) * size
    unsigned size;       // entry size
    uint16_t length;     // key length
    search_mode mode;

    const uint8_t* entry(unsigned i) const { return keys + (i - 1) * size; }
    uint32_t word(unsigned i) const { return get_u32be(entry(i)); }
    // Whether the search key lies above the key k whose first word is y.
    bool above(const uint8_t* k, uint32_t y) const { return x != y ? x > y : compare_typed(key, k, 0, length) > 0; }
};

// The search ends at entry i, as the scan or an equal key ends it: the
// cursor there.
static int16_t end_at(const word_search& s, unsigned i, int16_t result)
{
    key_at(s.b, static_cast<uint16_t>(i));
    return result;
}

static int16_t found_equal(const word_search& s, unsigned i)
{
    nsearch.last_cmp = 0;
    nsearch.found_index = static_cast<uint16_t>(i);
    return end_at(s, i, static_cast<int16_t>(i));
}

// The halving down to at most 3 candidates lo..hi, two steps at a time: the
// words of both entries the second step may look at are read with the
// first one's, so that the reads wait for no comparison, and the range is
// narrowed by masks (which way it goes is as good as random). Returns the
// entry found equal, or 0.
static unsigned halve_words(const word_search& s, unsigned* lo, unsigned* hi)
{
    unsigned l = *lo, h = *hi;
    // Whether the key lies above entry mid (all ones) or below (0); *equal
    // when it is that entry's key.
    auto above_at = [&s](unsigned mid, uint32_t y, bool* equal) -> unsigned {
        if (s.x != y) {
            *equal = false;
            return 0u - static_cast<unsigned>(s.x > y);
        }
        int16_t c = compare_typed(s.key, s.entry(mid), 0, s.length);
        *equal = c == 0;
        return 0u - static_cast<unsigned>(c > 0);
    };
    while (h - l + 1 > 3) {
        unsigned mid = l + (h - l + 1) / 2;
        // The middles of the two ranges the step leaves.
        unsigned mid_above = mid + 1 + (h - mid) / 2;
        unsigned mid_below = l + (mid - l + 1) / 2;
        uint32_t y = s.word(mid), y_above = s.word(mid_above), y_below = s.word(mid_below);
        bool equal;
        unsigned above = above_at(mid, y, &equal);
        if (equal)
            return mid;
        l = (l & ~above) | ((mid + 1) & above);
        h = (mid & ~above) | (h & above);
        if (h - l + 1 <= 3)
            break;
        mid = (mid_below & ~above) | (mid_above & above);
        y = above ? y_above : y_below;
        above = above_at(mid, y, &equal);
        if (equal)
            return mid;
        l = (l & ~above) | ((mid + 1) & above);
        h = (mid & ~above) | (h & above);
    }
    *lo = l;
    *hi = h;
    return 0;
}

// The scan of the candidates lo..hi (1 to 3). Their first words are read at
// once: a candidate whose word lies below the search key's is passed, its
// comparison positive; the first whose word lies above ends the scan. Only
// from a candidate of an equal first word on are whole keys compared.
static int16_t scan_words(const word_search& s, unsigned lo, unsigned hi, unsigned count)
{
    unsigned n = hi - lo + 1, last = n - 1;
    // Past hi the last candidate's word again, which stops no sooner.
    uint32_t y0 = s.word(lo), y1 = s.word(lo + (last < 1 ? last : 1)), y2 = s.word(lo + last);
    unsigned stops = static_cast<unsigned>(y0 >= s.x) | static_cast<unsigned>(y1 >= s.x) << 1 |
                     static_cast<unsigned>(y2 >= s.x) << 2 | 1u << n;
    unsigned f = static_cast<unsigned>(__builtin_ctz(stops)); // the first not passed; n: none
    // The candidate passed last and its comparison, taken by masks (the
    // scan passes none when f is 0: what is set here is then set again).
    unsigned passed = f - (f > 0);
    uint32_t y_passed = (y0 & (0u - (passed == 0))) | (y1 & (0u - (passed == 1))) | (y2 & (0u - (passed == 2)));
    int16_t passed_cmp = word_order(s.x, y_passed);
    unsigned addressed = lo + passed;
    nsearch.last_cmp = passed_cmp;
    nsearch.found_index = static_cast<uint16_t>(addressed);
    nsearch.last_positive_cmp = static_cast<int16_t>(passed_cmp & (0 - static_cast<int>(f > 0)));
    unsigned i = lo + f;
    uint32_t y = (y0 & (0u - (f == 0))) | (y1 & (0u - (f == 1))) | (y2 & (0u - (f >= 2)));
    if (f < n && y != s.x) {
        nsearch.last_cmp = word_order(s.x, y);
        nsearch.found_index = static_cast<uint16_t>(i);
        return end_at(s, i, s.mode == search_mode::exact ? search_not_in_node : static_cast<int16_t>(i));
    }
    for (; i <= hi; i++) {
        int16_t c = compare_typed(s.key, s.entry(i), 0, s.length);
        addressed = i;
        nsearch.last_cmp = c;
        nsearch.found_index = static_cast<uint16_t>(i);
        if (s.mode == search_mode::exact && c < 0)
            return end_at(s, i, search_not_in_node);
        if (c <= 0)
            return end_at(s, i, static_cast<int16_t>(i));
        nsearch.last_positive_cmp = c;
    }
    key_at(s.b, static_cast<uint16_t>(addressed));
    if (s.mode == search_mode::at_least && right_link_of(s.b) != 0)
        return go_right();
    nsearch.last_cmp = nsearch.last_positive_cmp;
    nsearch.found_index = static_cast<uint16_t>(count + 1);
    return search_not_in_node;
}

static int16_t search_words(node_buffer* b, const uint8_t* key, uint16_t length, search_mode mode)
{
    word_search s{b, key, get_u32be(key), key_area(b) + key_offset_of(b), entry_size_of(b), length, mode};
    unsigned count = static_cast<uint16_t>(key_count_of(b));
    nsearch.last_positive_cmp = 0;
    if (is_leaf(b)) {
        const uint8_t* high = high_key_address(b);
        if (s.above(high, get_u32be(high)))
            return go_right();
        if (mode == search_mode::at_least && count == 0 && right_link_of(b) != 0)
            return go_right();
    } else if (count > 0 && s.above(s.entry(count), s.word(count))) {
        key_at(b, static_cast<uint16_t>(count));
        return go_right();
    }
    if (count == 0) {
        nsearch.found_index = 0;
        nsearch.last_cmp = -1;
        return search_not_in_node;
    }
    unsigned lo = 1, hi = count;
    if (unsigned mid = halve_words(s, &lo, &hi))
        return found_equal(s, mid);
    return scan_words(s, lo, hi, count);
}

// The node search within entries lo..hi: halve the range to at most 3
// candidates, then scan them.
static int16_t search_range(node_probe* p, search_mode mode, uint16_t lo, uint16_t hi)
{
    while (hi - lo + 1 > 3) {
        uint16_t mid = static_cast<uint16_t>(lo + (hi - lo + 1) / 2);
        int16_t c = compare_entry(p, mid);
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
        int16_t c = compare_entry(p, i);
        nsearch.last_cmp = c;
        nsearch.found_index = i;
        if (mode == search_mode::exact && c < 0)
            return search_not_in_node;
        if (c <= 0)
            return static_cast<int16_t>(i);
        nsearch.last_positive_cmp = c;
    }
    if (mode == search_mode::at_least && right_link_of(p->b) != 0)
        return go_right();
    nsearch.last_cmp = nsearch.last_positive_cmp;
    nsearch.found_index = static_cast<uint16_t>(key_count_of(p->b) + 1);
    return search_not_in_node;
}

static int16_t search_entries(node_probe* p, search_mode mode)
{
    node_buffer* b = p->b;
    uint16_t count = static_cast<uint16_t>(key_count_of(b));
    nsearch.last_positive_cmp = 0;
    if (is_leaf(b)) {
        if (compare_typed(p->key, high_key_address(b), p->type, p->length) > 0)
            return go_right();
        if (mode == search_mode::at_least && count == 0 && right_link_of(b) != 0)
            return go_right();
    } else if (count > 0 && compare_entry(p, count) > 0) {
        return go_right();
    }
    if (count == 0) {
        nsearch.found_index = 0;
        nsearch.last_cmp = -1;
        return search_not_in_node;
    }
    return search_range(p, mode, 1, count);
}

// The search of every other kind of key, by whole keys (out of line, so
// that it takes no registers from search_words).
[[gnu::noinline]] static int16_t search_keys(node_buffer* b, const uint8_t* key, const file_entry* m, search_mode mode)
{
    node_probe p = start_probe(b, key, m);
    return end_probe(&p, search_entries(&p, mode));
}

int16_t search_node(node_buffer* b, const uint8_t* key, const file_entry* m, search_mode mode)
{
    uint16_t length = key_length_of(m);
    if (key_type_of(m) == 0 && !b->compression && length >= 4)
        return search_words(b, key, length, mode);
    return search_keys(b, key, m, mode);
}
