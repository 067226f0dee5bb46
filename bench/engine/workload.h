// The engine benchmark's workloads (keys, records, orders) and what a run of
// one workload measured, shared by the engine side and the sides it is
// compared with.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The workloads, in the order of the table.
enum workload {
    ordered_insert, // N 8-byte big-endian keys in ascending order
    random_insert,  // the same keys in a shuffled order
    point_lookup,   // every key of the random file, in another shuffled order
    ordered_scan,   // the whole random file in key order
    item_insert,    // catalog-style: a 60-byte record plus a 2-byte and a 16-byte key
    item_lookup,    // catalog-style: the 16-byte key, then its record
    workload_count
};

const char* workload_name(workload w);

// What one workload cost.
struct measure {
    bool done = false;   // measured (false: not run on this side)
    long ops = 0;        // operations timed
    double seconds = 0;  // wall time of those operations
    uint64_t calls = 0;  // DOS calls (engine side only)
    uint64_t reads = 0;  // of which 3Fh
    uint64_t writes = 0; // of which 40h
    uint64_t seeks = 0;  // of which 42h
    double us_per_op() const { return ops ? seconds * 1e6 / ops : 0; }
};

using results = std::vector<measure>; // one per workload

// Times a run of operations on the host side of a comparison.
struct stopwatch {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    void stop(measure& m, long ops) const
    {
        m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        m.ops = ops;
        m.done = true;
    }
};

constexpr uint16_t key_size = 8;          // key of the plain workloads
constexpr uint16_t item_record_size = 60; // record of an item
constexpr uint16_t item_id_size = 2;      // the catalog's key 17: directory id
constexpr uint16_t item_leaf_size = 16;   // the catalog's key 18: parent id, 12-byte name, own id
constexpr long item_limit = 65535;        // ids are 16 bits wide

// The keys and orders of one run.
struct workloads {
    long n = 0;                      // keys of the plain workloads
    long items = 0;                  // items of the catalog-style workloads (n, at most item_limit)
    std::vector<uint32_t> ascending; // 1..n, ordered insertion order
    std::vector<uint32_t> shuffled;  // 1..n, random insertion order
    std::vector<uint32_t> probes;    // 1..n, lookup order
    std::vector<uint32_t> item_probes; // 1..items, lookup order
};

workloads make_workloads(long n);

void put_key(uint8_t* key, uint32_t i); // key i: 8 bytes, most significant first
// Item id's record and keys, laid out like a directory record and its keys
// (words in stored byte order, least significant first).
void put_item_record(uint8_t* record, uint32_t id);
void put_item_id(uint8_t* key, uint32_t id);
void put_item_leaf(uint8_t* key, uint32_t id);

} // namespace bench
