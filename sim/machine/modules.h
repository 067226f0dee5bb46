// Program modules: every run loads a fresh copy of its module, so it starts
// with its own static data, as a DOS process has its own data segment.
#pragma once

#include <string>

#include "platform/host/client.h"

namespace sim {

struct module_instance {
    void* handle = nullptr; // from dlopen
    int fd = -1;            // the in-memory copy of the module file
    sim_program_entry entry = nullptr;
};

// Loads a fresh copy of the module file name (in the module directory:
// VELMORA_MODULE_DIR, else the build's); null when it cannot be loaded
// (the reason goes to standard error).
module_instance* load_module(const std::string& name);
void unload_module(module_instance* m);

// The directory modules are loaded from.
std::string module_directory();

} // namespace sim
