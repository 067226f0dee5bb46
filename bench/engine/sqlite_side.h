// The same workloads on SQLite, one transaction per operation (autocommit),
// for comparison in the same run, in several configurations.
#pragma once

#include <string>

#include "bench/engine/workload.h"

namespace bench {

// One way of running SQLite. Every one runs with synchronous=OFF: each
// commit is handed to the host with write(2), never synced.
struct sqlite_config {
    const char* label;   // column heading
    int page_size;       // bytes
    const char* journal; // journal_mode
    bool exclusive;      // locking_mode=EXCLUSIVE (no lock calls per transaction)
    int cache_pages;     // cache_size; 0 for SQLite's default
};

// The fair anchors first (no journal, exclusive lock, a cache of 10 pages,
// as the engine has ten 512-byte buffers and writes every change through),
// then the journalled forms.
constexpr sqlite_config sqlite_configs[] = {
    {"SQLite 4096 off", 4096, "OFF", true, 10},
    {"SQLite 512 off", 512, "OFF", true, 10},
    {"SQLite journal", 4096, "DELETE", false, 0},
    {"SQLite WAL", 4096, "WAL", false, 0},
};
constexpr int sqlite_config_count = sizeof sqlite_configs / sizeof sqlite_configs[0];

struct sqlite_results {
    bool available = false; // built with SQLite
    results r;              // one per workload
    std::string failure;    // empty, or what went wrong
};

// Every workload in one configuration; files in host_dir.
sqlite_results run_sqlite(const workloads& w, const std::string& host_dir, const sqlite_config& c);
// The rollback journal with synchronous=FULL over the last full_ops
// insertions of each file (an fsync at every commit); reads are not run.
sqlite_results run_sqlite_full(const workloads& w, const std::string& host_dir, long full_ops);

} // namespace bench
