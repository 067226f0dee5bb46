// A case of a fault sweep: one DOS service and one mode of its faults, so
// that the cases of a sweep run side by side; named service_3Fh_once.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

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

} // namespace test
