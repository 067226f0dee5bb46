// The BIOS devices of the simulated PC. Host only.
#pragma once

#include "sim/machine/pc.h"

namespace sim {

void install_timer(pc& p);         // timer.cpp: vector 08h, the tick count at 0040:006Ch
void install_keyboard_bios(pc& p); // keyboard.cpp: interrupt 16h over the BIOS keyboard buffer
void install_video_bios(pc& p);    // video.cpp: interrupt 10h, the text screen
void install_disk_bios(pc& p);     // disk.cpp: interrupt 13h, diskette verify, reset, status
void install_ports(pc& p);         // ports.cpp: ports 42h, 43h, 61h (timer channel 2 and the speaker)

} // namespace sim
