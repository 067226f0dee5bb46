// pcsim's commands for watching the monitor (to be completed).
#include "tools/pcsim/session.h"

namespace pcsim {

void add_watch_commands(std::vector<command>&) {}

} // namespace pcsim
