// DOS start-up of INSTALL.EXE, the network edition.
#include "install/installer.h"

extern "C" int program_main()
{
    network_edition = true;
    return install_main();
}
