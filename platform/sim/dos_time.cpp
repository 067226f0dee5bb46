// DOS time services (to be completed).
#include "platform/sim/dos_kernel.h"

namespace sim {

void install_time_services(pc&) {}

} // namespace sim
