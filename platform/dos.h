// DOS services (interrupt 21h) with their DOS meanings: results are DOS error
// codes (0 = success; 2 file not found, 3 path not found, 4 too many open
// files, 5 access denied, 6 invalid handle, 15 invalid drive, 18 no more
// files ...), handles are DOS handles, times are DOS date and time words,
// drives are numbers. Each wrapper names its service; all are written once
// over platform/backend.h. Buffers may be ordinary program memory: the
// wrappers pass them to DOS through the program's transfer area.
#pragma once

#include "platform/backend.h"
#include "platform/search_record.h"

// DOS error codes used by the system.
constexpr int16_t dos_err_invalid_function = 1;
constexpr int16_t dos_err_file_not_found = 2;
constexpr int16_t dos_err_path_not_found = 3;
constexpr int16_t dos_err_too_many_open = 4;
constexpr int16_t dos_err_access_denied = 5;
constexpr int16_t dos_err_invalid_handle = 6;
constexpr int16_t dos_err_insufficient_memory = 8;
constexpr int16_t dos_err_bad_format = 11;
constexpr int16_t dos_err_invalid_access = 12;
constexpr int16_t dos_err_invalid_drive = 15;
constexpr int16_t dos_err_current_directory = 16;
constexpr int16_t dos_err_not_same_device = 17;
constexpr int16_t dos_err_no_more_files = 18;
constexpr int16_t dos_err_write_protect = 19;
constexpr int16_t dos_err_not_ready = 21;
constexpr int16_t dos_err_read_fault = 30;
constexpr int16_t dos_err_sharing = 32;
constexpr int16_t dos_err_disk_full =
    39; // not a DOS result: callers report a write that stored fewer bytes (DOS: carry clear, AX < CX)
constexpr int16_t dos_err_file_exists = 80;

// File attributes.
constexpr uint8_t attr_read_only = 0x01;
constexpr uint8_t attr_hidden = 0x02;
constexpr uint8_t attr_system = 0x04;
constexpr uint8_t attr_volume = 0x08;
constexpr uint8_t attr_directory = 0x10;
constexpr uint8_t attr_archive = 0x20;

// Open modes (AL of service 3Dh): access in bits 0-2, sharing in bits 4-6.
constexpr uint8_t open_read = 0x00;
constexpr uint8_t open_write = 0x01;
constexpr uint8_t open_read_write = 0x02;
constexpr uint8_t share_compat = 0x00;
constexpr uint8_t share_deny_all = 0x10;
constexpr uint8_t share_deny_write = 0x20;
constexpr uint8_t share_deny_read = 0x30;
constexpr uint8_t share_deny_none = 0x40;

// Seek origins (AL of service 42h).
constexpr uint8_t seek_set = 0;
constexpr uint8_t seek_cur = 1;
constexpr uint8_t seek_end = 2;

// The 43-byte disk transfer area of a directory search (services 4Eh/4Fh),
// laid out as platform/search_record.h says.
struct search_record {
    uint8_t raw[search_record_size];
};
uint8_t search_attribute(const search_record* s);
uint16_t search_time(const search_record* s);
uint16_t search_date(const search_record* s);
uint32_t search_size(const search_record* s);
const char* search_name(const search_record* s); // "NAME.EXT", NUL-terminated

// Handles (services 3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h, 5Ah, 5Bh, 5700h, 5701h, 68h).
int16_t dos_create(const char* path, uint8_t attr, uint16_t* handle);     // 3Ch
int16_t dos_create_new(const char* path, uint8_t attr, uint16_t* handle); // 5Bh
int16_t dos_create_temp(char* dir_and_name, uint8_t attr,
                        uint16_t* handle);                          // 5Ah: dir ending in "\", 13 bytes room after it
int16_t dos_open(const char* path, uint8_t mode, uint16_t* handle); // 3Dh
int16_t dos_close(uint16_t handle);                                 // 3Eh
int16_t dos_read(uint16_t handle, void* buf, uint16_t n, uint16_t* got);           // 3Fh
int16_t dos_write(uint16_t handle, const void* buf, uint16_t n, uint16_t* stored); // 40h
int16_t dos_seek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t* pos);  // 42h
int16_t dos_get_file_time(uint16_t handle, uint16_t* date, uint16_t* time);        // 5700h
int16_t dos_set_file_time(uint16_t handle, uint16_t date, uint16_t time);          // 5701h
int16_t dos_commit(uint16_t handle);                                               // 68h

// Device and file control (service 44h).
constexpr uint16_t device_info_is_device = 0x0080;        // in the word of 4400h: a device, not a file
constexpr uint16_t device_info_is_nul = 0x0004;           // with device_info_is_device: the NUL device
int16_t dos_device_info(uint16_t handle, uint16_t* info); // 4400h
int16_t dos_input_ready(uint16_t handle, bool* ready);    // 4406h: a file: false at its end

// Names (services 41h, 43h, 56h).
int16_t dos_delete(const char* path);                        // 41h
int16_t dos_get_attributes(const char* path, uint8_t* attr); // 4300h
int16_t dos_set_attributes(const char* path, uint8_t attr);  // 4301h
int16_t dos_rename(const char* from, const char* to);        // 56h

// Directories and drives (services 0Eh, 19h, 36h, 39h, 3Ah, 3Bh, 47h).
int16_t dos_mkdir(const char* path);             // 39h
int16_t dos_rmdir(const char* path);             // 3Ah
int16_t dos_chdir(const char* path);             // 3Bh
int16_t dos_get_cwd(uint8_t drive, char* buf64); // 47h: drive 0 = current, 1 = A; path without drive and leading "\"
uint8_t dos_current_drive();                     // 19h: 0 = A
uint8_t dos_select_drive(uint8_t drive);         // 0Eh: 0 = A; returns the number of drives
// 36h: drive 0 = current, 1 = A; returns false for an invalid drive (AX = FFFFh).
bool dos_disk_free(uint8_t drive, uint16_t* sectors_per_cluster, uint16_t* available_clusters,
                   uint16_t* bytes_per_sector, uint16_t* total_clusters);

// Directory search (services 1Ah, 2Fh, 4Eh, 4Fh). The record must be in
// memory DOS can address (conventional_alloc); it becomes the transfer area.
void dos_set_dta(far_ptr dta);                              // 1Ah
far_ptr dos_get_dta();                                      // 2Fh
int16_t dos_find_first(const char* pattern, uint16_t attr); // 4Eh, into the current transfer area
int16_t dos_find_first_at(far_ptr pattern, uint16_t attr);  // 4Eh, the pattern where DOS reads it
int16_t dos_find_next();                                    // 4Fh

// Date and time (services 2Ah, 2Bh, 2Ch, 2Dh).
struct dos_date {
    uint16_t year;   // 1980..2099
    uint8_t month;   // 1..12
    uint8_t day;     // 1..31
    uint8_t weekday; // 0 = Sunday (get only)
};
struct dos_time {
    uint8_t hour, minute, second, hundredths;
};
void dos_get_date(dos_date* d);       // 2Ah
bool dos_set_date(const dos_date* d); // 2Bh: false when DOS refuses (AL = FFh)
void dos_get_time(dos_time* t);       // 2Ch
bool dos_set_time(const dos_time* t); // 2Dh

// Vectors (services 25h, 35h).
far_ptr dos_get_vector(uint8_t n);         // 35h
void dos_set_vector(uint8_t n, far_ptr p); // 25h

// Console (services 01h, 02h, 06h, 07h, 08h, 09h, 0Ah, 0Bh) and standard output.
void dos_print_dollar(const char* text_with_dollar); // 09h: text up to '$'
void dos_put_char(char c);                           // 02h
bool dos_direct_input(uint8_t* c);                   // 06h, DL = FFh: false when no key is waiting
uint8_t dos_read_key_no_echo();                      // 08h
uint8_t dos_read_key_raw();                          // 07h
uint8_t dos_read_key_echo();                         // 01h
// 0Ah: buffered line input; buf[0] = capacity including the CR, on return
// buf[1] = characters read, then the characters and a CR.
void dos_read_line(uint8_t* buf);
// 40h on handle 1. A line end "\n" goes out as CR LF on DOS, where the
// screen and redirected files want both; the host's console and its
// transcripts keep LF.
constexpr bool stdout_line_end_crlf = !__STDC_HOSTED__;
int16_t dos_write_stdout(const char* text, uint16_t n);

// Processes (services 31h, 4Bh, 4Ch, 4Dh, 62h) and the environment.
// 4B00h: load and execute program with the command tail (without the leading
// length byte or the CR); *code gets the child's exit code (4Dh).
int16_t dos_exec(const char* program, const char* tail, uint8_t* code);
[[noreturn]] void dos_exit(uint8_t code);                               // 4Ch
[[noreturn]] void dos_keep_resident(uint8_t code, uint16_t paragraphs); // 31h
// The value of variable name in the program's environment block, copied to
// buf (size bytes, always terminated); false when it is not set.
bool dos_getenv(const char* name, char* buf, uint16_t size);
// The command tail of the program segment prefix (offset 80h), NUL-terminated.
void dos_command_tail(char* buf, uint16_t size);

// Verify flag (services 2Eh, 54h).
void dos_set_verify(bool on); // 2Eh
bool dos_get_verify();        // 54h

// File control block open (service 0Fh): fcb in DOS-addressable memory.
uint8_t dos_fcb_open(far_ptr fcb);
