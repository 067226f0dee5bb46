// The same workloads on SQLite, one transaction per operation (autocommit),
// for comparison in the same run.
#pragma once

#include <string>

#include "bench/engine/workload.h"

namespace bench {

struct sqlite_results {
    bool available = false; // built with SQLite
    results off;            // synchronous=OFF: every commit written with write(2), no fsync
    results wal;            // the same with the write-ahead log instead of the rollback journal
    results full;           // synchronous=FULL: the last full_ops insertions of each file, with fsync
    long full_ops = 0;
    std::string failure;    // empty, or what went wrong
};

// full_ops: how many of the last insertions run with synchronous=FULL.
sqlite_results run_sqlite(const workloads& w, const std::string& host_dir, long full_ops);

} // namespace bench
