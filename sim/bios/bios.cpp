// The BIOS of the simulated PC: each device installs its services.
#include "sim/bios/bios.h"

namespace sim {

void install_bios(pc& p)
{
    install_timer(p);
    install_keyboard_bios(p);
    install_video_bios(p);
    install_disk_bios(p);
    install_ports(p);
}

} // namespace sim
