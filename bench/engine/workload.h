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
    ordered_insert, // N 20-byte keys in ascending order, each with a record position
    random_insert,  // N 16-byte keys of random bytes
    point_lookup,   // every key of the random file, in a shuffled order
    ordered_scan,   // the whole random file in key order
    item_insert,    // catalog-style: a record (a path's length + 3 bytes) plus a 2-byte and a 16-byte key
    item_lookup,    // catalog-style: the 16-byte key, then its record
    workload_count
};

const char* workload_name(workload w);

// What one workload cost.
struct measure {
    bool done = false;       // measured (false: not run on this side)
    long ops = 0;            // operations timed
    double seconds = 0;      // wall time of those operations
    uint64_t calls = 0;      // DOS calls (engine side only)
    uint64_t reads = 0;      // of which 3Fh
    uint64_t writes = 0;     // of which 40h
    uint64_t seeks = 0;      // of which 42h
    uint64_t host_calls = 0; // the host's system calls (when they can be counted)
    double us_per_op() const { return ops ? seconds * 1e6 / ops : 0; }
    double host_calls_per_op() const { return ops ? static_cast<double>(host_calls) / ops : 0; }
};

// The host's system calls this thread has made (0 when they cannot be
// counted; host_calls_counted says which).
uint64_t host_calls_now();
bool host_calls_counted();
// Counting makes every system call dearer: it is on only for a run whose
// times are not used.
void count_host_calls(bool on);

using results = std::vector<measure>; // one per workload

// Times a run of operations and counts the host calls they made.
struct stopwatch {
    uint64_t calls_at_start = host_calls_now();
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    void stop(measure& m, long ops) const
    {
        m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        uint64_t now = host_calls_now();
        m.host_calls = now > calls_at_start ? now - calls_at_start - 1 : 0; // the count's own read is one
        m.ops = ops;
        m.done = true;
    }
};

// The keys of the plain workloads.
struct key_shape {
    uint16_t size;
    void (*put)(uint8_t* key, uint32_t i);
};
void put_ordered_key(uint8_t* key, uint32_t i); // 20 bytes, ascending with i
void put_random_key(uint8_t* key, uint32_t i);  // 16 bytes of random look, one key per i
constexpr key_shape ordered_keys{20, put_ordered_key};
constexpr key_shape random_keys{16, put_random_key};
constexpr uint16_t max_key_size = 20;

constexpr uint16_t item_record_size = 64; // room for the longest record of an item
constexpr uint16_t item_id_size = 2;      // the catalog's key 17: directory id
constexpr uint16_t item_leaf_size = 16;   // the catalog's key 18: parent id, 12-byte name, own id
constexpr long item_limit = 65535;        // ids are 16 bits wide

// The keys and orders of one run.
struct workloads {
    long n = 0;                        // keys of the plain workloads
    long items = 0;                    // items of the catalog-style workloads (n, at most item_limit)
    std::vector<uint32_t> ascending;   // 1..n, ordered insertion order
    std::vector<uint32_t> shuffled;    // 1..n, random insertion order
    std::vector<uint32_t> probes;      // 1..n, lookup order
    std::vector<uint32_t> item_probes; // 1..items, lookup order
};

workloads make_workloads(long n);

// Item id's record and keys, laid out like a directory record and its keys
// (words in stored byte order, least significant first): the record is the
// id, the path and its NUL; returns its length.
uint16_t put_item_record(uint8_t* record, uint32_t id);
void put_item_id(uint8_t* key, uint32_t id);
void put_item_leaf(uint8_t* key, uint32_t id);

} // namespace bench
