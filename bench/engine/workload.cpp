// The engine benchmark's keys, records and orders.
#include "bench/engine/workload.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>

namespace bench {

const char* workload_name(workload w)
{
    static const char* const names[workload_count] = {"ordered insertion", "random insertion", "point lookup",
                                                      "ordered scan",      "item insertion",   "item lookup"};
    return names[w];
}

static std::vector<uint32_t> shuffled_range(long n, uint32_t seed)
{
    std::vector<uint32_t> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), 1u);
    std::mt19937 rng(seed);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

workloads make_workloads(long n)
{
    workloads w;
    w.n = n;
    w.items = std::min(n, item_limit);
    w.ascending.resize(static_cast<size_t>(n));
    std::iota(w.ascending.begin(), w.ascending.end(), 1u);
    w.shuffled = shuffled_range(n, 1995);
    w.probes = shuffled_range(n, 614);
    w.item_probes = shuffled_range(w.items, 1805);
    return w;
}

static void put_be32(uint8_t* p, uint32_t v)
{
    for (int b = 3; b >= 0; b--, v >>= 8)
        p[b] = static_cast<uint8_t>(v);
}

// A directory-like name of 16 bytes that sorts as i does, then i's record position.
void put_ordered_key(uint8_t* key, uint32_t i)
{
    char name[17];
    std::snprintf(name, sizeof name, "\\ARCHIVE\\%07u", i);
    std::memcpy(key, name, 16);
    put_be32(key + 16, i * 64);
}

static uint64_t mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Twelve bytes of a hash of i, then i itself, so that no two keys are alike.
void put_random_key(uint8_t* key, uint32_t i)
{
    uint64_t a = mix(i), b = mix(a);
    for (int k = 0; k < 8; k++)
        key[k] = static_cast<uint8_t>(a >> (8 * k));
    for (int k = 0; k < 4; k++)
        key[8 + k] = static_cast<uint8_t>(b >> (8 * k));
    put_be32(key + 12, i);
}

static void put_le16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Items form a tree of sixteen children per directory, numbered breadth first.
static uint32_t parent_of(uint32_t id) { return id <= 1 ? 0 : (id - 2) / 16 + 1; }

uint16_t put_item_record(uint8_t* record, uint32_t id)
{
    std::memset(record, 0, item_record_size);
    put_le16(record, id);
    char path[item_record_size - 3];
    std::snprintf(path, sizeof path, "\\ARCHIVE\\P%u\\D%u", parent_of(id), id);
    size_t n = std::strlen(path);
    std::memcpy(record + 2, path, n + 1);
    return static_cast<uint16_t>(n + 3);
}

void put_item_id(uint8_t* key, uint32_t id) { put_le16(key, id); }

void put_item_leaf(uint8_t* key, uint32_t id)
{
    std::memset(key, 0, item_leaf_size);
    put_le16(key, parent_of(id));
    char name[16];
    std::snprintf(name, sizeof name, "D%05u", id);
    std::memcpy(key + 2, name, std::strlen(name) + 1);
    put_le16(key + 14, id);
}

} // namespace bench
