// DOS start-up of ZEMWATCH.EXE.
#include "watch/monitor.h"

extern "C" int program_main() { return zemwatch_main(); }
