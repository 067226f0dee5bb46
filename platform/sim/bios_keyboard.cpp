// The BIOS keyboard services (to be completed).
#include "platform/sim/bios.h"

namespace sim {

void install_keyboard_bios(pc&) {}

} // namespace sim
