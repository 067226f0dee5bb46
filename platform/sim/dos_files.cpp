// DOS handle and name services over host files (to be completed).
#include <sys/stat.h>

#include "platform/sim/dos_kernel.h"

namespace sim {

int16_t resolve_path(pc&, const std::string&, std::string*, std::string*) { return dos_err_path_not_found; }

bool host_file_exists(const std::string& host_path)
{
    struct stat st;
    return stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void install_file_services(pc&) {}

} // namespace sim
