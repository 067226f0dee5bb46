// Host start-up of the installer as a program module on the simulated PC:
// both editions in one module, chosen by the entry name.
#include <cstring>

#include "install/installer.h"
#include "platform/host/client.h"

extern "C" __attribute__((visibility("default"))) int velmora_program_entry(const sim_backend_table* t,
                                                                            const char* entry)
{
    sim_client_attach(t);
    network_edition = std::strcmp(entry, "install-standalone") != 0;
    return install_main();
}
