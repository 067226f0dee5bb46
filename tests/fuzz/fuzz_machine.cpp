// Fuzz target: the machine description parser on any text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/machine/machine.h"
#include "tests/support/sim_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = (test::make_temp_dir("velmora-fuzz-machine") / "machine.ini").string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    sim::machine_desc m;
    std::string error;
    if (!sim::load_machine(path, &m, &error) && error.find('\n') != std::string::npos)
        __builtin_trap(); // a refusal is one line
    return 0;
}
