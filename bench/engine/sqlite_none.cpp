// The SQLite side of a build without SQLite: nothing to compare with.
#include "bench/engine/sqlite_side.h"

namespace bench {

static sqlite_results unavailable()
{
    sqlite_results r;
    r.r.resize(workload_count);
    r.failure = "SQLite was not found at build time (install libsqlite3-dev and reconfigure)";
    return r;
}

sqlite_results run_sqlite(const workloads&, const std::string&, const sqlite_config&) { return unavailable(); }

sqlite_results run_sqlite_full(const workloads&, const std::string&, long) { return unavailable(); }

} // namespace bench
