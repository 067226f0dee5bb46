// A probe program with an inline function's static of default visibility:
// compiled as a unique symbol, it would be shared by every copy of the
// module and keep each copy loaded, so the build compiles without them.
#include "platform/dos.h"
#include "platform/host/client.h"

__attribute__((visibility("default"))) inline int& runs_of_this_copy()
{
    static int runs = 0;
    return runs;
}

extern "C" __attribute__((visibility("default"))) int velmora_program_entry(const sim_backend_table* t, const char*)
{
    sim_client_attach(t);
    return ++runs_of_this_copy();
}
