// A simulated PC with a freshly initialised engine (10 buffers, 32 files,
// 512-byte nodes) and helpers to look at the files the engine wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/harness.h"
#include "tests/support/sim_fixture.h"

namespace engine_test {

using bytes = std::vector<uint8_t>;

// Hex text of b ("4142") and back.
std::string hex(const bytes& b);
bytes unhex(const std::string& s);

class engine_fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Host path of DOS file name (in the root of drive C).
    std::string host_path(const std::string& name) const;
    // The whole file as the host sees it.
    bytes file_bytes(const std::string& name) const;
    void put_file_bytes(const std::string& name, const bytes& b) const;
    // The integrity checker's findings on a file, one line each.
    std::vector<std::string> check(const std::string& name, bool after_fault = false) const;

    test::sim_fixture sim;
};

// A two-byte key, most significant byte first (k = 0x0102 gives 01 02).
bytes key2(int k);

uint16_t u16(const bytes& b, size_t at);
uint32_t u32(const bytes& b, size_t at);

} // namespace engine_test
