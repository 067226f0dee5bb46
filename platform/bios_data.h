// The BIOS data area at segment 0040h: the offsets the programs and the
// simulated PC's BIOS read and write. Constants only.
#pragma once

#include <stdint.h>

constexpr uint16_t bda = 0x0040; // segment of the BIOS data area

constexpr uint16_t bda_memory_kib = 0x13;      // word: conventional memory in KiB
constexpr uint16_t bda_shift_state = 0x17;     // two bytes: toggles and held shifts, then held keys
constexpr uint16_t bda_kbd_head = 0x1A;        // word: offset (in 0040h) of the next key to read
constexpr uint16_t bda_kbd_tail = 0x1C;        // word: offset of the next free slot
constexpr uint16_t bda_kbd_buffer = 0x1E;      // 16 words: the keyboard buffer of a standard BIOS
constexpr uint16_t bda_kbd_buffer_size = 32;   // bytes of that buffer
constexpr uint16_t bda_diskette_status = 0x41; // byte: status of the last diskette operation
constexpr uint16_t bda_video_mode = 0x49;      // byte: current video mode
constexpr uint16_t bda_columns = 0x4A;         // word: columns on the screen
constexpr uint16_t bda_page_size = 0x4C;       // word: bytes of one page
constexpr uint16_t bda_page_start = 0x4E;      // word: offset of the active page
constexpr uint16_t bda_cursors = 0x50;         // 8 words: column low byte, row high byte, by page
constexpr uint16_t bda_cursor_shape = 0x60;    // word: start and end scan line
constexpr uint16_t bda_active_page = 0x62;     // byte
constexpr uint16_t bda_tick_count = 0x6C;      // dword: ticks since midnight
constexpr uint16_t bda_midnight = 0x70;        // byte: nonzero once midnight has passed
constexpr uint16_t bda_kbd_start = 0x80;       // word: offset of the keyboard buffer's first slot
constexpr uint16_t bda_kbd_end = 0x82;         // word: offset just past its last slot
constexpr uint16_t bda_rows_less_1 = 0x84;     // byte: rows on the screen minus 1
