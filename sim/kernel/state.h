// State of the simulated DOS kernel: drives with their current directories
// and space accounting, the system file table, the handle tables of the
// processes, directory searches and the listings they use, the clock. Host only; used by the kernel's
// service files. The drives' roots and diskette presence stay in the machine
// description (pc::machine.drives), which a diskette change rewrites.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/hostfs/volume.h"

namespace sim {

// What the kernel keeps of a drive while the PC runs.
struct drive_state {
    bool known = false;       // the drive's medium was seen (accounting set up)
    std::string medium;       // host root the accounting belongs to; another one is a new diskette
    std::string cwd = "\\";   // current directory from the root, upper case ("\\ZEM\\SUB")
    std::string label;        // volume label (after a format or a diskette change: none)
    uint64_t free_bytes = 0;  // free space left, a whole number of clusters
    uint64_t total_bytes = 0; // capacity reported by 36h
};

// Kinds of entries of the system file table.
// key_file: standard input redirected from the keys of a file (a program
// started as PROG <KEYS.TXT): it reads them as the console does, but it is
// not a device and it has an end.
enum class file_kind : uint8_t { disk, console, nul, aux, key_file };

// One open file (system file table entry); handles refer to it by index.
struct open_file {
    int refs = 0; // handles that refer to it (0: slot free)
    file_kind kind = file_kind::disk;
    volume_file file;            // the host file (disk files)
    std::string host_path;       // host file
    std::string host_dir;        // host directory holding it (its metadata)
    std::string host_name;       // the host's name for it in that directory
    std::string name;            // DOS name within that directory ("NAME.EXT")
    std::string dos_path;        // canonical DOS path, for sharing checks
    uint8_t drive = 0;           // 0 = A
    uint8_t access = 0;          // 0 read, 1 write, 2 read and write
    uint8_t share = 0;           // sharing mode (0 compatibility .. 4 deny none)
    uint16_t owner_psp = 0;      // process that opened it (compatibility mode)
    uint32_t position = 0;       // file pointer
    uint64_t size = 0;           // the host file's size, kept alike in every entry of the file
    uint16_t date = 0, time = 0; // DOS date and time words of the entry
    uint8_t attr = 0;            // attributes of the entry
    bool written = false;        // written since open: the close stamps it
    bool stamped = false;        // 5701h set the words after the last write
    bool no_inherit = false;     // opened with bit 7: a child process does not get it
};

// A directory search: where it looks and for what; the transfer area's
// reserved bytes index this table.
struct search_slot {
    uint8_t drive = 0;   // 0 = A
    std::string dos_dir; // directory from the root ("\\" or "\\ZEM")
    std::string pattern; // 11-character template, '?' matches any
    int dir = -1;        // the directory's listing, resolved at find first
    uint64_t epoch = 0;  // of the listings when resolved
};

struct dos_state {
    uint8_t current_drive = 2;  // 0 = A
    bool verify = false;        // verify flag (2Eh/54h)
    uint8_t last_exit_code = 0; // for 4Dh
    uint8_t last_exit_type = 0; // 0 normal, 3 resident

    drive_state drives[26];                           // by drive number, 0 = A
    std::vector<open_file> files;                     // system file table
    std::map<uint16_t, std::vector<uint8_t>> handles; // PSP -> handle table (0xFF free)
    // The table every handle call looked up last (a map node stays put until
    // erased): its PSP, and the table or null.
    uint16_t last_handles_psp = 0;
    std::vector<uint8_t>* last_handles = nullptr;
    // Counts the changes of what a handle leads to: an entry of a handle
    // table, a table made or dropped, the system file table moved.
    uint64_t handle_changes = 0;
    // The open file a handle of a process led to last, and the count of
    // changes then: while the count stays, the handle leads there still.
    struct {
        uint64_t changes = 0;
        uint16_t psp = 0;
        uint16_t handle = 0xFFFF; // no handle: nothing kept
        open_file* file = nullptr;
    } last_file;
    std::vector<search_slot> searches;            // interned searches
    std::map<std::string, uint32_t> search_index; // key of a search -> its slot
    sim::volume volume;                           // the host folders of the drives

    // The clock: the date is kept here, the time of day is the BIOS tick
    // count at 0040:006Ch.
    uint16_t year = 1980; // 1980..2099
    uint8_t month = 1, day = 1;

    std::string console_line; // rest of a console line that handle 0 has not yet returned
    std::string
        key_file_bytes; // the keys a key file as standard input has brought so far (its file pointer indexes them)
    uint32_t temp_serial = 0;         // source of temporary file names (5Ah)
    uint8_t preferred_connection = 0; // NetWare preferred connection (F000h), 0 none
};

} // namespace sim
