// The installer's layer over DOS, the BIOS and the NetWare shell: drives,
// free space, diskette presence, volume label, directories, the handle budget
// and the NetWare state of the target drive.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Size of the path buffers of this layer (current directory).
constexpr size_t path_buffer_size = 128;

// Free space of a drive, in this order as the system reports it.
struct disk_space {
    uint16_t drive;              // drive number as asked (0 = current, 1 = A)
    uint16_t total_clusters;     // clusters on the drive
    uint16_t available_clusters; // clusters free
    uint16_t bytes_per_cluster;  // sectors per cluster times bytes per sector, in 16 bits
};

// Makes drive (1 = A) current; 0 when it is current afterwards, 1 otherwise.
int16_t select_drive(uint8_t drive);
// Free space of drive (0 = current, 1 = A) into *out; 1 (record untouched)
// for an invalid drive or zero sectors per cluster, else 0.
int16_t disk_free(uint8_t drive, disk_space* out);
// True when a readable diskette is in floppy drive (1 = A); BIOS level only.
bool diskette_ready(uint8_t drive);
// The volume label of the drive letter into result (13 bytes, zero-filled,
// the dot removed); an empty text when there is none. Returns result.
char* volume_label(char letter, char* result);

// How many more files can be opened, counted up to 10 with temporary files
// in the root of the current drive; 0 when creation fails for a reason other
// than too many open files.
int16_t count_free_handles();
// The system's change of current directory; 0 on success (DOS error else).
int16_t change_directory(const char* path);
// The current directory as "X:\PATH" into result (128 bytes); returns result.
char* current_directory(char* result);
// NetWare state of the target drive, set by probe_netware.
constexpr uint16_t netware_attached = 2; // the shell has a primary connection
constexpr uint16_t netware_drive = 4;    // the target drive is a network drive
constexpr uint16_t netware_both = netware_attached | netware_drive;
constexpr size_t server_name_size = 48;
extern uint16_t netware_flags;             // 0, 2 or 6
extern uint8_t drive_directory_handle;     // shell directory handle of the target drive
extern uint8_t drive_connection_id;        // connection of the target drive (1..8)
extern char server_name[server_name_size]; // file server of the drive, when both bits are set
// Probes the shell for drive (1 = A) and returns netware_flags.
uint16_t probe_netware(uint8_t drive);
