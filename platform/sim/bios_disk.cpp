// The BIOS disk services (to be completed).
#include "platform/sim/bios.h"

namespace sim {

void install_disk_bios(pc&) {}

} // namespace sim
