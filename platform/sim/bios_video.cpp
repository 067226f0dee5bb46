// The BIOS video services (to be completed).
#include "platform/sim/bios.h"

namespace sim {

void install_video_bios(pc&) {}

} // namespace sim
