// The installer's machines for the end-to-end runs: one in DOSBox and its
// twin on the simulated PC with the same drives, tree and environment, and
// the comparison of the catalogs they write.
#pragma once

#include <string>
#include <vector>

#include "sim/machine/machine.h"
#include "tests/dos/dos_machine.h"

namespace dos_test {

extern const char* const catalog_files[8];
extern const std::string time_zone;

// A target drive of the installer as both PCs see it.
struct target {
    char letter;
    drive_spec dos;       // in DOSBox
    sim::drive_kind kind; // on the sim
    std::string label, server;
};

// A FAT image: its entries in slot order. DOSBox 0.74 reports no volume
// label on an image (a search for the label finds nothing), so there the
// drive has none on either PC; DOSBox-X reports it: DATA on both.
target plain_image(dos_kind dos);
// A mounted folder: subdirectories by name, the label of the mount.
target plain_folder(dos_kind dos);
// A NetWare drive served by NETSHELL, a mounted folder; and on an image
// (its label SYS only where the DOS reports an image's label).
target netware_drive(dos_kind dos);
target netware_image(dos_kind dos);

// One machine in DOSBox and its twin on the sim: a distribution diskette in
// A (the files of the image given, none when empty), the target drive with
// the tree, the same environment; the sim's clock is set after the DOS run.
struct twin_machines {
    dos_machine dos;
    fs::path sim_root;
    sim::machine_desc sim;
    std::vector<std::string> tree;

    twin_machines(const std::string& name, dos_kind dos, const target& t, const fs::path& diskette, char start);
    fs::path dos_zem(char letter) const { return dos.dir(letter) / "ZEM"; }
    fs::path sim_zem() const { return sim_root / "target" / "ZEM"; }
};

// The eight catalog files of the DOS run equal the sim's, byte for byte.
void expect_same_catalog(const twin_machines& m, const target& t);

// The date and time words of each file copied into dir from the diskette
// folder equal the diskette's (read from the entries dosrun unpacked).
void expect_dates_kept(const fs::path& diskette, const fs::path& dir, const std::vector<std::string>& files);

// The files below dir that DOS sees (no metadata of the sim or of dosrun).
std::vector<std::string> dos_names_below(const fs::path& dir);

} // namespace dos_test
