// The machine description: which host directory is which drive, the clock,
// the DOS environment and the NetWare server. Read from the INI file that
// VELMORA_MACHINE names, or the embedded default (drive C = the current
// working directory). Host only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

enum class drive_kind { floppy, fixed, network };

struct drive_desc {
    char letter = 'C'; // A..Z
    std::string dir;   // host directory standing for the root (absolute); empty: no diskette
    drive_kind kind = drive_kind::fixed;
    bool present = true; // floppy only: a diskette is in the drive
    bool write_protected = false;
    std::string label;            // volume label, up to 11 characters; empty: none
    std::string cwd = "\\";       // current directory of the drive, from the root
    std::optional<uint64_t> free; // free bytes reported at start; default: the host's, capped below 2 GiB
    uint32_t cluster = 512;       // bytes per cluster
    std::string server;           // NetWare file server of the drive (network drives)
    std::string volume = "SYS";   // NetWare volume name of the drive's root
    bool image = false;           // dosrun: DOSBox mounts a FAT image made from dir (the sim ignores it)
};

// One fault of the [faults] section: the nth call (from 1, over all calls
// of the service in the PC's run) of DOS service AH fails with DOS error 5
// (access denied), once or from then on; or that write stores half its
// bytes and reports so.
enum class fault_mode { once, always, half_write };
struct fault_desc {
    uint8_t service = 0; // AH
    uint32_t nth = 1;
    fault_mode mode = fault_mode::once;
};

struct machine_desc {
    std::string file;                 // the description's path, or empty for the embedded default
    char drive = 'C';                 // current drive at start
    std::optional<std::string> clock; // "YYYY-MM-DD HH:MM:SS"; default: host local time
    int files = 20;                   // handles per process
    std::string cpu;                  // dosrun: the emulated processor (DOSBox-X's cputype); empty: the
                                      // emulator's own; the simulated PC ignores it
    std::vector<std::pair<std::string, std::string>> environment; // the DOS environment block, in order
    std::map<char, drive_desc> drives;
    std::vector<char> drive_order;  // letters in the order the description gives them (empty: by letter)
    std::vector<fault_desc> faults; // [faults], in the order given
    std::string write_log;          // host file that gets a line per change to a file or folder; empty: none
};

// Reads the description at path. On failure returns false and sets error to
// one line naming the file, the line and the key.
bool load_machine(const std::string& path, machine_desc* out, std::string* error);

// The embedded default: drive C is the current working directory.
machine_desc default_machine();

// The description VELMORA_MACHINE names, or the default. On failure prints the
// error line to standard error and returns false (the caller exits with 2).
bool machine_from_environment(machine_desc* out);

// The processor types a description may name in [machine] cpu (DOSBox-X's
// cputype values), in the order of their age.
extern const char* const cpu_types[10];

} // namespace sim
