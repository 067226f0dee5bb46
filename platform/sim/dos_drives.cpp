// DOS drives services (to be completed).
#include "platform/sim/dos_kernel.h"

namespace sim {

void install_drive_services(pc&) {}

} // namespace sim
