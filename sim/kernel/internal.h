// What the kernel's file, directory and drive services share: drives and
// their space, DOS paths resolved to host paths, handle tables and the
// system file table, the clock. Host only.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sim/kernel/kernel.h"
#include "sim/hostfs/view.h"

namespace sim {

// ---- drives (drives.cpp) -----------------------------------------------------

// The description of drive number d (0 = A), or null when it is undescribed.
inline const drive_desc* described_drive(pc& p, uint8_t d)
{
    if (d >= 26)
        return nullptr;
    auto it = p.machine.drives.find(static_cast<char>('A' + d));
    return it == p.machine.drives.end() ? nullptr : &it->second;
}
// Whether the root of a drive is still the one its medium was set up for.
// Every read and write of an open file asks it, of a short text: compared
// here a word at a time (the last word may overlap the one before) rather
// than by a call of the library's compare.
inline bool same_medium(const std::string& medium, const std::string& dir)
{
    size_t n = medium.size();
    if (n != dir.size())
        return false;
    const char* a = medium.data();
    const char* b = dir.data();
    if (n < 8)
        return std::equal(a, a + n, b);
    auto word_at = [](const char* at) {
        uint64_t w;
        std::memcpy(&w, at, sizeof w);
        return w;
    };
    uint64_t differ = 0;
    for (size_t i = 0; i + 8 < n; i += 8)
        differ |= word_at(a + i) ^ word_at(b + i);
    return (differ | (word_at(a + n - 8) ^ word_at(b + n - 8))) == 0;
}
// Sets up the kernel's view of another medium in drive d (a diskette was
// changed): its current directory, label and space afresh.
void new_medium(pc& p, uint8_t d, const drive_desc& desc);
// The description of drive d when the drive can be read; else null, with
// 15 for an undescribed drive or 21 for an empty diskette drive in *err. A
// new diskette resets the drive's current directory, label and space.
// Inline: every read and write of an open file asks it.
inline const drive_desc* ready_drive(pc& p, uint8_t d, int16_t* err)
{
    const drive_desc* desc = described_drive(p, d);
    if (desc == nullptr) {
        *err = dos_err_invalid_drive;
        return nullptr;
    }
    if (desc->kind == drive_kind::floppy && (!desc->present || desc->dir.empty())) {
        *err = dos_err_not_ready;
        return nullptr;
    }
    if (!same_medium(p.dos.drives[d].medium, desc->dir))
        new_medium(p, d, *desc);
    return desc;
}
// 0 when the drive can be read (its root to *root), else the error of
// ready_drive.
inline int16_t drive_ready(pc& p, uint8_t d, std::string* root)
{
    int16_t err = 0;
    const drive_desc* desc = ready_drive(p, d, &err);
    if (desc && root)
        *root = desc->dir;
    return err;
}
// drive_ready, and 19 when the medium is write-protected.
inline int16_t drive_writable(pc& p, uint8_t d)
{
    int16_t err = 0;
    const drive_desc* desc = ready_drive(p, d, &err);
    return desc && desc->write_protected ? dos_err_write_protect : err;
}
// drive_ready, or drive_writable when write, for a read or write of a file
// open on drive d. Only a diskette can change under an open file: a fixed
// or network drive's root is looked at by the calls that name a file, and
// not again at each read and write.
inline int16_t ready_for_transfer(pc& p, uint8_t d, bool write)
{
    int16_t err = 0;
    const drive_desc* desc = described_drive(p, d);
    if (desc == nullptr || desc->kind == drive_kind::floppy)
        desc = ready_drive(p, d, &err);
    return write && desc && desc->write_protected ? dos_err_write_protect : err;
}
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

constexpr uint8_t no_handle = 0xFF; // a free slot of a handle table

// The handle table of the process at psp, found in (or added to) the map.
std::vector<uint8_t>& look_up_handle_table(pc& p, uint16_t psp);
// The current process's handle table (created on first use). Inline: every
// handle call asks for it, nearly always for the process that asked last.
inline std::vector<uint8_t>& handle_table(pc& p)
{
    uint16_t psp = p.current ? p.current->psp : 0;
    if (p.dos.last_handles && p.dos.last_handles_psp == psp)
        return *p.dos.last_handles;
    return look_up_handle_table(p, psp);
}
// Every change of what a handle leads to (see dos_state::handle_changes)
// calls it: a handle table entry set or cleared, a table made or dropped,
// an entry added to the system file table.
inline void handles_changed(pc& p) { p.dos.handle_changes++; }
// The open file behind a handle of the current process, or null. Inline:
// every read, write and seek asks it, nearly always of the handle asked
// about last.
inline open_file* file_of(pc& p, uint16_t handle)
{
    auto& last = p.dos.last_file;
    uint16_t psp = p.current ? p.current->psp : 0;
    if (handle == last.handle && psp == last.psp && last.changes == p.dos.handle_changes)
        return last.file;
    std::vector<uint8_t>& t = handle_table(p);
    if (handle >= t.size() || t[handle] == no_handle)
        return nullptr;
    last.changes = p.dos.handle_changes;
    last.psp = psp;
    last.handle = handle;
    last.file = &p.dos.files[t[handle]];
    return last.file;
}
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
