// Changing the diskette in a floppy drive of the simulated PC.
#include "sim/kernel/kernel.h"

namespace sim {

int16_t insert_diskette(pc& p, char letter, const std::string& host_dir)
{
    auto it = p.machine.drives.find(letter);
    if (it == p.machine.drives.end() || it->second.kind != drive_kind::floppy)
        return dos_err_invalid_drive;
    it->second.dir = host_dir;
    it->second.present = !host_dir.empty();
    return 0;
}

} // namespace sim
