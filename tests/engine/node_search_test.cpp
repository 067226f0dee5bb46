// The node search against a plain model of it: halve the entries 1..count
// by full key comparisons down to at most three candidates, then scan them.
// The engine's search for key type 0 takes shortcuts (words instead of
// bytes, two halving steps at a time, a comparison by the first word
// alone, the last candidates scanned by their first words at once); on
// every node, sorted or not, it must end where the model ends, with the
// same search state and the same buffer cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/node.h"

namespace {

struct outcome {
    int16_t result, last_cmp, last_positive_cmp;
    uint16_t found_index, addressed;
    bool operator==(const outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const outcome& o)
{
    return os << "result " << o.result << " last_cmp " << o.last_cmp << " positive " << o.last_positive_cmp << " found "
              << o.found_index << " cursor " << o.addressed;
}

// A node buffer of its own image, shaped as fetch_node shapes one.
struct test_node {
    std::vector<uint8_t> image = std::vector<uint8_t>(512 + node_slack);
    node_buffer b{};
    file_entry m{};

    test_node(uint16_t key_length, bool leaf, bool pointers)
    {
        set_field16(&m, hdr::key_length, key_length);
        set_field8(&m, hdr::key_type, 0);
        b.image = image.data();
        b.key_length = key_length;
        b.format = pointers ? format_pointer_key : leaf ? format_key_only : format_child_key;
        uint16_t entry = entry_size_of(&b);
        b.capacity = static_cast<uint16_t>((512 - node_header_size) / entry);
        image[node::leaf_flag] = leaf ? 1 : 0;
    }
    uint8_t* key(uint16_t i) { return key_area(&b) + (i - 1) * entry_size_of(&b) + key_offset_of(&b); }
};

// The model: every comparison by compare_keys, one step at a time.
outcome model_search(test_node& t, const uint8_t* key, search_mode mode, uint16_t count)
{
    auto cmp = [&](const uint8_t* k) { return compare_keys(key, k, &t.m); };
    outcome o{0, 0, 0, 0, 0};
    auto right = [&] {
        o.result = search_go_right;
        o.last_cmp = 1;
        o.found_index = 0;
        return o;
    };
    if (is_leaf(&t.b)) {
        if (cmp(high_key(&t.b)) > 0)
            return right();
        if (mode == search_mode::at_least && count == 0 && right_link_of(&t.b) != 0)
            return right();
    } else if (count > 0) {
        o.addressed = count;
        if (cmp(t.key(count)) > 0)
            return right();
    }
    if (count == 0) {
        o.last_cmp = -1;
        return o;
    }
    uint16_t lo = 1, hi = count;
    while (hi - lo + 1 > 3) {
        uint16_t mid = static_cast<uint16_t>(lo + (hi - lo + 1) / 2);
        int16_t c = cmp(t.key(mid));
        if (c == 0) {
            o = {static_cast<int16_t>(mid), 0, o.last_positive_cmp, mid, mid};
            return o;
        }
        if (c > 0)
            lo = static_cast<uint16_t>(mid + 1);
        else
            hi = mid;
    }
    for (uint16_t i = lo; i <= hi; i++) {
        int16_t c = cmp(t.key(i));
        o.addressed = o.found_index = i;
        o.last_cmp = c;
        if (c < 0 && mode == search_mode::exact)
            return o;
        if (c <= 0) {
            o.result = static_cast<int16_t>(i);
            return o;
        }
        o.last_positive_cmp = c;
    }
    if (mode == search_mode::at_least && right_link_of(&t.b) != 0)
        return right();
    o.last_cmp = o.last_positive_cmp;
    o.found_index = static_cast<uint16_t>(count + 1);
    return o;
}

outcome engine_search(test_node& t, const uint8_t* key, search_mode mode)
{
    t.b.current_index = 0;
    int16_t r = search_node(&t.b, key, &t.m, mode);
    return {r, nsearch.last_cmp, nsearch.last_positive_cmp, nsearch.found_index, t.b.current_index};
}

// The bytes keys are drawn from: few values, so that keys share words and
// whole keys repeat, or any value, so that the first words differ.
struct byte_span {
    unsigned base, size;
    uint8_t draw(std::mt19937& rng) const { return static_cast<uint8_t>(base + rng() % size); }
};

byte_span pick_span(std::mt19937& rng)
{
    static const byte_span spans[] = {{0x40, 1}, {0x40, 2}, {0x40, 4}, {0x40, 16}, {0, 256}};
    return spans[rng() % 5];
}

// Sorted for a sound node, left as drawn for a damaged one.
void fill_node(test_node& t, uint16_t count, bool sorted, byte_span span, std::mt19937& rng)
{
    uint16_t n = t.b.key_length;
    std::vector<std::vector<uint8_t>> keys(count + 1, std::vector<uint8_t>(n));
    for (auto& k : keys)
        for (uint8_t& byte : k)
            byte = span.draw(rng);
    if (sorted)
        std::sort(keys.begin(), keys.end() - 1);
    for (uint16_t i = 1; i <= count; i++)
        std::memcpy(t.key(i), keys[i - 1].data(), n);
    std::memcpy(high_key(&t.b), rng() % 4 ? keys[count - (count > 0)].data() : keys[count].data(), n);
    put_u16le(t.image.data() + node::key_count, count);
    set_right_link(&t.b, rng() % 2 ? 0 : 4096);
}

TEST(node_search, ends_where_the_plain_halving_and_scan_end)
{
    std::mt19937 rng(1995);
    const uint16_t lengths[] = {2, 3, 4, 5, 8, 16, 20};
    const search_mode modes[] = {search_mode::locate, search_mode::exact, search_mode::at_least};
    for (uint16_t length : lengths)
        for (int shape = 0; shape < 6; shape++) {
            bool leaf = shape % 2, pointers = shape >= 4, sorted = shape % 3 != 2;
            test_node t(length, leaf, pointers);
            for (int round = 0; round < 200; round++) {
                uint16_t count = static_cast<uint16_t>(rng() % t.b.capacity); // the high key keeps the last slot
                byte_span span = pick_span(rng);
                fill_node(t, count, sorted || round % 2, span, rng);
                std::vector<uint8_t> key(length);
                for (int probe = 0; probe < 8; probe++) {
                    if (count > 0 && probe % 2)
                        std::memcpy(key.data(), t.key(static_cast<uint16_t>(1 + rng() % count)), length);
                    else
                        for (uint8_t& byte : key)
                            byte = span.size == 256 ? span.draw(rng) : static_cast<uint8_t>(0x3F + rng() % 6);
                    for (search_mode mode : modes) {
                        SCOPED_TRACE(testing::Message() << "length " << length << " shape " << shape << " count "
                                                        << count << " mode " << static_cast<int>(mode));
                        ASSERT_EQ(engine_search(t, key.data(), mode), model_search(t, key.data(), mode, count));
                    }
                }
            }
        }
}

} // namespace
