// The machine description (to be completed).
#include "platform/sim/machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace sim {

machine_desc default_machine()
{
    machine_desc m;
    drive_desc c;
    c.letter = 'C';
    char cwd[4096];
    c.dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    m.drives['C'] = c;
    return m;
}

bool load_machine(const std::string& path, machine_desc*, std::string* error)
{
    *error = path + ": not readable";
    return false;
}

bool machine_from_environment(machine_desc* out)
{
    const char* path = std::getenv("VELMORA_MACHINE");
    if (path == nullptr || *path == '\0') {
        *out = default_machine();
        return true;
    }
    std::string error;
    if (!load_machine(path, out, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

} // namespace sim
