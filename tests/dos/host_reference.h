// The same runs on the simulated PC, for the reference the DOS runs are
// held against: the installer with the same keys on a machine with the
// same drives, clock and environment, its transcript and exit code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sim/machine/machine.h"
#include "sim/machine/pc.h"

namespace dos_test {

struct host_result {
    int code = -1;
    std::string out;
};

// Runs program ("install", "install-standalone") on a PC of the description.
// keys are the bytes of the key file, one key each (CR is Enter, ESC is
// Escape); when they are used up the keyboard input ends. Line input is
// echoed, as DOS echoes it to standard output. With seen, the calls each
// line of the description's [faults] counted come back in it, in order;
// before, when given, sees the PC before the program starts.
host_result run_host(const sim::machine_desc& m, const std::string& program, const std::string& keys,
                     std::vector<uint32_t>* seen = nullptr, const std::function<void(sim::pc&)>& before = nullptr);

// The local clock "YYYY-MM-DD HH:MM:SS" at which a catalog created under TZ
// (empty: unset) gets created_time; empty when no local time does.
std::string clock_for(uint32_t created_time, const std::string& tz);

// created_time of the catalog in zem (ASDB.PAC).
uint32_t created_time_of(const std::filesystem::path& zem);

} // namespace dos_test
