// A case of a fault sweep: one DOS service and one mode of its faults, so
// that the cases of a sweep run side by side; named service_3Fh_once.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/machine/machine.h"

namespace test {

struct fault_sweep_case {
    uint8_t service;
    sim::fault_mode mode;
};

inline std::string fault_sweep_case_name(const ::testing::TestParamInfo<fault_sweep_case>& info)
{
    static const char* const modes[] = {"once", "always", "short"};
    char name[32];
    std::snprintf(name, sizeof name, "service_%02Xh_%s", info.param.service, modes[static_cast<int>(info.param.mode)]);
    return name;
}

// The cases of a sweep over services: each once and always, and 40h's
// short writes.
template <std::size_t N>
std::vector<fault_sweep_case> fault_sweep_cases(const uint8_t (&services)[N])
{
    std::vector<fault_sweep_case> cases;
    for (uint8_t ah : services)
        for (sim::fault_mode m : {sim::fault_mode::once, sim::fault_mode::always})
            cases.push_back({ah, m});
    cases.push_back({0x40, sim::fault_mode::half_write});
    return cases;
}

} // namespace test
