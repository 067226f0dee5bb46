// The SQLite side of a build without SQLite: nothing to compare with.
#include "bench/engine/sqlite_side.h"

namespace bench {

sqlite_results run_sqlite(const workloads&, const std::string&, long)
{
    sqlite_results r;
    r.off.resize(workload_count);
    r.wal.resize(workload_count);
    r.full.resize(workload_count);
    r.failure = "SQLite was not found at build time (install libsqlite3-dev and reconfigure)";
    return r;
}

} // namespace bench
