// What the key-value sides share, and the stand-ins for a side whose library
// was not found at build time.
#include "bench/engine/kv_sides.h"

namespace bench {

side_results unavailable_side(const char* what)
{
    side_results s;
    s.r.resize(workload_count);
    s.failure = std::string(what) + " was not found at build time";
    return s;
}

void put_row(uint8_t* row, uint32_t i)
{
    for (int b = 3; b >= 0; b--, i >>= 8)
        row[b] = static_cast<uint8_t>(i);
}

#ifndef VELMORA_BENCH_LMDB
side_results run_lmdb(const workloads&, const std::string&) { return unavailable_side("LMDB (liblmdb-dev)"); }
#endif

#ifndef VELMORA_BENCH_BDB
side_results run_bdb(const workloads&, const std::string&) { return unavailable_side("Berkeley DB (libdb-dev)"); }
#endif

} // namespace bench
