// The NetWare state of the target drive: shell attachment, network drive,
// directory handle, connection and file server name.
#include "install/os_layer.h"

#include "platform/netware.h"
#include "platform/runtime.h"

uint16_t netware_flags;
uint8_t drive_directory_handle;
uint8_t drive_connection_id;
char server_name[server_name_size];

// Copies the NUL-terminated name of connection id's entry of the server table.
static void copy_server_name(uint8_t id)
{
    if (id < 1 || id > netware_server_entries)
        return;
    far_ptr entry = far_add(netware_server_name_table(), static_cast<uint16_t>((id - 1) * netware_server_entry_size));
    uint8_t name[netware_server_entry_size];
    far_read(entry, name, netware_server_entry_size);
    size_t n = 0;
    while (n < server_name_size - 1 && name[n] != 0) {
        server_name[n] = static_cast<char>(name[n]);
        n++;
    }
    server_name[n] = '\0';
}

uint16_t probe_netware(uint8_t drive)
{
    netware_flags = 0;
    drive_connection_id = 0;
    drive_directory_handle = 0;
    if (netware_primary_connection() == 0) // F005h
        return 0;
    netware_flags = netware_attached;
    uint8_t index = static_cast<uint8_t>(drive - 1);
    if (index < netware_drive_entries)
        drive_connection_id = far_peek8(far_add(netware_drive_connection_table(), index)); // EF02h
    uint8_t status = 0;
    netware_directory_handle(index, &drive_directory_handle, &status); // E900h
    if ((status & 0x03) == 0)
        return netware_flags;
    netware_flags |= netware_drive;
    uint8_t id = drive_connection_id != 0 ? drive_connection_id : netware_default_connection(); // F002h
    copy_server_name(id);                                                                       // EF04h
    return netware_flags;
}
