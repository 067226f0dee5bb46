// Per-process handle tables (to be completed).
#include "platform/sim/process.h"

namespace sim {

void dos_process_started(pc&, process&) {}
void dos_process_ended(pc&, process&) {}

} // namespace sim
