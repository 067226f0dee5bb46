// The built-in command interpreter (to be completed).
#include "platform/sim/process.h"

namespace sim {

uint8_t run_command_line(pc&, const std::string&) { return 0; }

} // namespace sim
