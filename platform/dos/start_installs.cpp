// DOS start-up of INSTALLS.EXE, the stand-alone edition.
#include "install/installer.h"

extern "C" int program_main()
{
    network_edition = false;
    return install_main();
}
