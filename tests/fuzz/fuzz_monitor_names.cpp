// Fuzz target: the monitor's names of opened files: normalize_path on any
// text (as a program's DS:DX gives it) and the name of any file control block.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/backend.h"
#include "sim/machine/pc.h"
#include "tests/support/sim_fixture.h"
#include "watch/monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static test::sim_fixture* sim = new test::sim_fixture();
    char source[256] = {}, target[path_buffer_size + 16];
    std::memcpy(source, data, size < sizeof source - 1 ? size : sizeof source - 1);
    std::memset(target, 0x55, sizeof target);
    normalize_path(source, target);
    if (target[path_buffer_size] != 0x55) // nothing beyond the monitor's buffer
        __builtin_trap();
    // The same bytes as a file control block at 2000:0000 (extended or not).
    uint8_t* block = sim->pc().at({0, 0x2000});
    std::memset(block, 0, 64);
    std::memcpy(block, data, size < 44 ? size : 44);
    char name[32];
    std::memset(name, 0x55, sizeof name);
    fcb_name(far_ptr{0, 0x2000}, name);
    if (std::memchr(name, 0, 15) == nullptr) // drive, colon, 8 + dot + 3, NUL
        __builtin_trap();
    return 0;
}
