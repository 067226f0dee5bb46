// The installer's part of a new catalog: what it finds out about the target
// drive (its label, the NetWare shell's state and server) and the walk that
// registers every directory of the drive.
#include "install/installer.h"

#include "catalog/catalog.h"
#include "install/os_layer.h"
#include "install/walker.h"

namespace {

void register_walked_directory(const char* name, const char* path)
{
    (void)name;
    register_directory(path);
}

} // namespace

int16_t create_catalog(char* archive_id, uint8_t drive)
{
    start_catalog(archive_id, network_edition);

    char letter = static_cast<char>('A' + drive - 1);
    char label[vol_label_size];
    volume_label(letter, label);
    bool netware = (probe_netware(drive) & netware_both) == netware_both;
    add_catalog_volume(letter, archive_id, label, netware, server_name);

    begin_directory_walk();
    walk_tree("\\", nullptr, nullptr, register_walked_directory, nullptr);
    end_directory_walk();
    finish_catalog();
    return 1;
}
