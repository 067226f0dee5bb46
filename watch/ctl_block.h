// The monitor's fixed layouts: ctl_block, the one interface between a
// transient run and its resident copy, and the schedule block it points at.
// The configuration record it reads is the catalog's own layout.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "catalog/config_record.h"
#include "platform/backend.h"
#include "platform/bytes.h"

// ctl_block, 36 bytes, words little-endian, far pointers offset word first:
//   OFFSET SIZE FIELD
//    0     2    signature word 1: 0xABC6
//    2     2    signature word 2: 0x1325 (a constant, not a segment)
//    4     2    int21_busy      1 while a hook works; 1 with int08_busy while disabled
//    6     2    int08_busy      1 while a hook works; 1 with int21_busy while disabled
//    8     2    touch_io_busy   1 while the touch file is read or written
//   10     2    config_busy     1 while the configuration record is read
//   12     2    vector_no       80h..FFh: the vector that points at this block
//   14     4    fpath_touch     far pointer to the touch-file path (NUL-terminated)
//   18     4    asdb_record     far pointer to the 272-byte configuration copy
//   22     4    touch_map       far pointer to the 4096-byte touch bitmap
//   26     4    schedule        far pointer to the 16-byte schedule block
//   30     2    debug_flag      1 after /D, 0 after /U; read by nothing else
//   32     2    int21_mark      1 once the DOS hook was entered; never cleared
//   34     2    int08_mark      1 once the timer hook was entered; never cleared
struct ctl_block {
    uint16_t signature1;    // 0xABC6
    uint16_t signature2;    // 0x1325
    uint16_t int21_busy;    // DOS hook passes every call on while 1
    uint16_t int08_busy;    // timer hook only counts ticks while 1
    uint16_t touch_io_busy; // touch file being read or written
    uint16_t config_busy;   // configuration record being read
    uint16_t vector_no;     // vector that locates this block
    far_ptr fpath_touch;    // touch-file path
    far_ptr asdb_record;    // configuration copy
    far_ptr touch_map;      // touch bitmap
    far_ptr schedule;       // schedule block
    uint16_t debug_flag;    // /D and /U
    uint16_t int21_mark;    // DOS hook entered
    uint16_t int08_mark;    // timer hook entered
};
static_assert(sizeof(ctl_block) == 36, "ctl_block is 36 bytes");
static_assert(offsetof(ctl_block, int21_busy) == 4 && offsetof(ctl_block, int08_busy) == 6, "busy words");
static_assert(offsetof(ctl_block, vector_no) == 12 && offsetof(ctl_block, fpath_touch) == 14, "vector, path");
static_assert(offsetof(ctl_block, schedule) == 26 && offsetof(ctl_block, debug_flag) == 30, "schedule, debug");
static_assert(offsetof(ctl_block, int08_mark) == 34, "marks");

constexpr uint16_t ctl_signature1 = 0xABC6;
constexpr uint16_t ctl_signature2 = 0x1325;

// schedule block, 16 bytes, words signed little-endian:
//   OFFSET SIZE FIELD
//    0     2    window_start   copy of sched_start_min, minutes after midnight
//    2     2    window_end     copy of sched_end_min
//    4     2    slot_start     first minute of the current slot
//    6     2    slot_end       last minute of the current slot
//    8     2    slot_interval  copy of sched_interval_min; 0 = never types
//   10     2    done_today     1: no more typing until the next day
//   12     2    minute_of_day  the monitor's clock, 0..1439
//   14     1    day_of_week    0 = Sunday .. 6 = Saturday
//   15     1    (unused)
struct schedule_block {
    int16_t window_start;  // daily window start
    int16_t window_end;    // daily window end
    int16_t slot_start;    // current slot's first minute
    int16_t slot_end;      // current slot's last minute
    int16_t slot_interval; // slot length in minutes
    int16_t done_today;    // window used up for today
    int16_t minute_of_day; // monitor's clock
    uint8_t day_of_week;   // 0 = Sunday
    uint8_t unused;        // pads the block to 16 bytes
};
static_assert(sizeof(schedule_block) == 16, "schedule block is 16 bytes");
static_assert(offsetof(schedule_block, done_today) == 10 && offsetof(schedule_block, minute_of_day) == 12 &&
                  offsetof(schedule_block, day_of_week) == 14,
              "the fields a transient run writes");
