// The same workloads on two key-value stores, each change a transaction of
// its own that is handed to the host with write(2) and not synced, as the
// engine writes every changed node through and never syncs:
//   LMDB: one environment per file set, MDB_NOSYNC, pages written by pwrite
//         (no write map); every lookup a read transaction of its own.
//   Berkeley DB: B-tree databases in a transactional environment with
//         DB_TXN_WRITE_NOSYNC (the log written at every commit, not synced).
// The plain keys map key -> position; an item is a record under a 4-byte
// row number plus a 2-byte and a 16-byte key that map to the row number,
// three B-trees changed in one transaction, as the engine's data file and its
// index file of two members.
#pragma once

#include <string>

#include "bench/engine/workload.h"

namespace bench {

struct side_results {
    bool available = false; // built with the library
    results r;              // one per workload
    std::string failure;    // empty, or what went wrong
};

side_results run_lmdb(const workloads& w, const std::string& host_dir);
side_results run_bdb(const workloads& w, const std::string& host_dir);

// A side that is not built: r sized, failure naming the package.
side_results unavailable_side(const char* what);

// Row number i: 4 bytes, most significant first, so rows go in ascending order.
void put_row(uint8_t* row, uint32_t i);

} // namespace bench
