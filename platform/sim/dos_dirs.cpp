// DOS dirs services (to be completed).
#include "platform/sim/dos_kernel.h"

namespace sim {

void install_dir_services(pc&) {}

} // namespace sim
