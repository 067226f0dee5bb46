// Host start-up of the monitor as a program module on the simulated PC.
#include <string.h>

#include "platform/host/client.h"
#include "watch/monitor.h"

extern "C" __attribute__((visibility("default"))) int velmora_program_entry(const sim_backend_table* t,
                                                                            const char* entry)
{
    sim_client_attach(t);
    if (strcmp(entry, "zemwatch") != 0)
        return 1;
    return zemwatch_main();
}
