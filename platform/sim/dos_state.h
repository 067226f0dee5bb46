// State of the simulated DOS kernel: drives with their current directories,
// the system file table, the clock. Host only; used by the dos_*.cpp files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct dos_state {
    uint8_t current_drive = 2; // 0 = A
    bool verify = false;       // verify flag (2Eh/54h)
    uint8_t last_exit_code = 0; // for 4Dh
    uint8_t last_exit_type = 0; // 0 normal, 3 resident
};

} // namespace sim
