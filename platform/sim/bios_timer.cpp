// The BIOS timer services (to be completed).
#include "platform/sim/bios.h"

namespace sim {

void install_timer(pc&) {}

} // namespace sim
