// The installer's edition, a build setting that the main flow and the
// catalog (its configuration record) both read.
#pragma once

// On for the network edition, off for the stand-alone edition. The program's
// start-up sets it before install_main.
extern bool network_edition;
