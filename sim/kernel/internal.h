// What the kernel's file, directory and drive services share: drives and
// their space, DOS paths resolved to host paths, handle tables and the
// system file table, the clock. Host only.
#pragma once

#include <string>
#include <vector>

#include "sim/kernel/kernel.h"
#include "sim/hostfs/view.h"

namespace sim {

// ---- drives (drives.cpp) -----------------------------------------------------

// The description of drive number d (0 = A), or null when it is undescribed.
const drive_desc* described_drive(pc& p, uint8_t d);
// 0 when the drive can be read (its root to *root), 15 for an undescribed
// drive, 21 for an empty diskette drive. A new diskette resets the drive's
// current directory, label and space.
int16_t drive_ready(pc& p, uint8_t d, std::string* root);
// drive_ready, and 19 when the medium is write-protected.
int16_t drive_writable(pc& p, uint8_t d);
// Bytes per cluster of a drive.
uint32_t cluster_bytes(pc& p, uint8_t d);
// Bytes a file occupies: its size in whole clusters.
uint64_t allocated_bytes(pc& p, uint8_t d, uint64_t size);
// The largest size a file of old_size may grow to with the free space left.
uint64_t size_limit(pc& p, uint8_t d, uint64_t old_size);
// A file changed from old_size to new_size bytes (a new file: 0; a deleted
// one: to 0): the free space follows in whole clusters.
void account_size(pc& p, uint8_t d, uint64_t old_size, uint64_t new_size);
// Empties the medium of a drive as a format does: every host entry under its
// root goes, its space comes back, its label and current directory are
// reset. 0, or 15, 21, 19 with nothing changed.
int16_t empty_medium(pc& p, uint8_t d);

// ---- paths (paths.cpp) --------------------------------------------------------

// A DOS name resolved: its parent directory exists; the entry may not.
struct dos_location {
    uint8_t drive = 0;     // 0 = A
    std::string dos_dir;   // parent from the root: "\\" or "\\A\\B"
    int dir = -1;          // the parent's listing (-1: its drive's root is missing)
    std::string host_dir;  // host path of the parent directory
    std::string name;      // DOS name of the entry; empty for the root
    bool exists = false;   // the entry exists
    host_entry entry;      // the entry, when it exists
    std::string host_path; // host path of the entry (a new one: its upper-case name)
    std::string dos_path;  // "C:\\A\\B\\NAME"
};

// Resolves a DOS name (relative to the current drive and directory, "." and
// ".." applied without ever leaving the root). wild allows '?' and '*' in the
// last component. Returns 0, 15 (invalid drive), 21 (not ready) or 3 (a
// directory of the path missing, a name DOS refuses, or one of 128
// characters or more, which has no room for its NUL).
int16_t locate(pc& p, const std::string& name, bool wild, dos_location* out);
// Joins a DOS directory from the root and a name: "\\A" + "B" = "\\A\\B".
std::string dos_join(const std::string& dir, const std::string& name);
// The listing of a directory from the root of drive d; -1 when a component
// does not exist.
int dir_listing_of(pc& p, uint8_t d, const std::string& dos_dir);
// The DOS clock as directory-entry words (time.cpp).
void dos_now_words(pc& p, uint16_t* date, uint16_t* time);

// ---- services for the command interpreter ---------------------------------------

// Deletes a file as 41h does: 0 or a DOS error (names.cpp).
int16_t delete_file(pc& p, const std::string& name);
// Creates a file with its content and attributes as 3Ch, 40h and 3Eh do,
// with a handle of the current process: 0 or a DOS error (files.cpp).
int16_t write_new_file(pc& p, const std::string& name, const std::string& content, uint8_t attr);

// ---- service groups installed with the file and directory services ---------------

void install_name_services(pc& p);   // names.cpp: 41h 43h 56h
void install_fcb_services(pc& p);    // fcb.cpp: 0Fh
void install_search_services(pc& p); // search.cpp: 1Ah 2Fh 4Eh 4Fh (with the directory services)

// ---- handles and open files (handles.cpp) -------------------------------------

// The current process's handle table (created on first use).
std::vector<uint8_t>& handle_table(pc& p);
// The open file behind a handle of the current process, or null.
open_file* file_of(pc& p, uint16_t handle);
// A free system file table entry (its index), marked in use.
int new_open_file(pc& p);
// Gives the current process a handle for entry f: 0, or 4 when its table is
// full (the entry is released then).
int16_t attach_handle(pc& p, int f, uint16_t* handle);
// True when the current process has a free handle.
bool handle_free(pc& p);
// Closes a handle of the current process: 0 or 6.
int16_t close_handle(pc& p, uint16_t handle);
// Writes an open file's directory entry (date, time, attributes) as a close
// or commit does.
void update_entry(pc& p, open_file& f);
// Sets an open disk file's size in every entry of the system file table
// that has the same host file open.
void share_size(pc& p, open_file& f, uint64_t size);
// Sharing: 0 when a file at dos_path may be opened with access and sharing
// mode by the current process, else 32.
int16_t check_sharing(pc& p, const std::string& dos_path, uint8_t access, uint8_t share, uint8_t attr);
// True when any process holds the file open.
bool file_is_open(pc& p, const std::string& dos_path);

} // namespace sim
