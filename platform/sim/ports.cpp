// Ports of the simulated PC (to be completed).
#include "platform/sim/bios.h"

namespace sim {

void install_ports(pc&) {}

} // namespace sim
