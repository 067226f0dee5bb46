// The installer's edition; the network edition unless the start-up says otherwise.
#include "install/edition.h"

bool network_edition = true;
