// The BIOS (to be completed): timer tick, keyboard, video, diskette.
#include "platform/sim/pc.h"

namespace sim {

void install_bios(pc&) {}

} // namespace sim
