// The workloads on the keyed-file engine, run as programs on a simulated PC
// whose drive C is a host directory.
#pragma once

#include <string>
#include <vector>

#include "bench/engine/workload.h"

namespace bench {

extern const char* const item_part_names[4];

struct engine_results {
    results by_workload;                 // one per workload
    measure item_parts[4];               // item insertion by call: new record, its write, id key, leaf key
    std::vector<double> item_part_us[4]; // the time of every one of those calls, microseconds
    measure bare_write;                  // a bare DOS seek and 512-byte write, for scale
    measure bare_reopen;                 // a bare DOS close and open of the same file, for scale
    // Single DOS services as the engine and the walk call them, for their host calls.
    struct service {
        const char* name;
        measure m;
    };
    std::vector<service> services;
    // The seeks and reads that the point and the item lookups made,
    // replayed alone on the same files: the time their DOS calls take.
    measure lookup_calls_alone[2];
    std::string failure; // empty, or what went wrong
};

// count_dos: the DOS calls are counted (through the sim's fault table, a
// walk of its armed counters on every call), for a run whose times are not
// used; the timed runs carry no counters.
engine_results run_engine(const workloads& w, const std::string& host_dir, bool count_dos);

} // namespace bench
