// NetWare workstation shell services (interrupt 21h, AH = E2h, E9h, EFh,
// F0h), written over platform/backend.h. Connection IDs count from 1; 0
// means none. Drive numbers count from 0 = A as the shell does.
#pragma once

#include "platform/backend.h"

constexpr uint16_t netware_server_entry_size = 48; // one entry of the file server name table
constexpr uint16_t netware_server_entries = 8;     // entries of the table (connection IDs 1 to 8)
constexpr uint16_t netware_drive_entries = 32;     // bytes of the drive connection ID table

// F005h Get Primary Connection ID: 0 when there is none (or no shell).
uint8_t netware_primary_connection();
// F002h Get Default Connection ID.
uint8_t netware_default_connection();
// EF02h Get Drive Connection ID Table: the table's address (32 bytes).
far_ptr netware_drive_connection_table();
// EF04h Get File Server Name Table: the table's address (8 entries of 48 bytes).
far_ptr netware_server_name_table();
// E900h Get Directory Handle of drive (0 = A): *handle and *status flags
// (bit 0 permanent, bit 1 temporary handle).
void netware_directory_handle(uint8_t drive, uint8_t* handle, uint8_t* status);
// E2h with request and reply buffers in DOS-addressable memory: the
// completion code (0 = success).
uint8_t netware_directory_request(far_ptr request, far_ptr reply);
