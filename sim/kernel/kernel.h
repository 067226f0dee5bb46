// Internals shared by the DOS kernel's service files. Host only.
#pragma once

#include <string>

#include "platform/dos.h"
#include "sim/machine/pc.h"

namespace sim {

// Result helpers: carry clear, or carry set with the DOS error in AX.
inline void dos_ok(regs& r) { r.flags = static_cast<uint16_t>(r.flags & ~flag_carry); }
inline void dos_fail(regs& r, int16_t error)
{
    r.ax = static_cast<uint16_t>(error);
    r.flags |= flag_carry;
}

// Console output as the console device gives it: to the host (console_out)
// and to the screen through the video BIOS. console.cpp.
void console_write(pc& p, const char* text, size_t n);
// The echo of typed characters: always on the screen; on the host only when
// it does not echo them itself (echo_input).
void console_echo(pc& p, const char* text, size_t n);

// Reads up to n bytes of a key file as standard input (dos_files.cpp):
// the byte count, 0 at its end.
uint16_t read_key_file(pc& p, open_file& f, uint8_t* buf, uint16_t n);

// Installers of the service groups (one file each).
void install_console_services(pc& p); // console.cpp: 01h 02h 06h 07h 08h 09h 0Ah 0Bh 0Ch
void install_process_services(pc& p); // process.cpp: 25h 31h 35h 4Bh 4Ch 4Dh 62h
void install_file_services(pc& p);    // files.cpp: 3Ch-3Fh 40h 42h 44h-46h 57h 5Ah 5Bh 68h (with names.cpp, fcb.cpp)
void install_dir_services(pc& p);     // dirs.cpp: 39h 3Ah 3Bh 47h (with search.cpp)
void install_drive_services(pc& p);   // drives.cpp: 0Eh 19h 36h
void install_time_services(pc& p);    // time.cpp: 2Ah-2Dh 2Eh 54h
void install_netware_services(pc& p); // netware.cpp: E2h E9h EFh F0h

// The DOS path of a name and the host path that stands for it: name may be
// relative to the current drive and directory. Returns 0 or a DOS error
// (3 path not found, 15 invalid drive ...). paths.cpp.
int16_t resolve_path(pc& p, const std::string& name, std::string* dos_path, std::string* host_path);

} // namespace sim

namespace sim {
// True when the host path names an existing regular file. paths.cpp.
bool host_file_exists(pc& p, const std::string& host_path);
} // namespace sim

namespace sim {
// Puts another diskette into floppy drive letter: host_dir stands for its
// root, or empty for an empty drive. Returns 0, or 15 when the drive is not
// a described floppy drive. The kernel takes a drive's presence and root from
// p.machine.drives at every access (a read or write of an open file looks
// at the root of a diskette drive only). bios/diskette.cpp.
int16_t insert_diskette(pc& p, char letter, const std::string& host_dir);
} // namespace sim
