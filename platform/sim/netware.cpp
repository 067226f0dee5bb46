// The NetWare workstation shell stand-in (to be completed).
#include "platform/sim/dos_kernel.h"

namespace sim {

void install_netware_services(pc&) {}

} // namespace sim
