// The monitor's resident state and routines, shared by its files: the
// transient run (control.cpp, catalog.cpp, install_hooks.cpp), the DOS hook
// (dos_hook.cpp, normalize_path.cpp), the alert and tune (alert.cpp,
// tune.cpp), touch recording (touch.cpp) and the timer hook (timer_hook.cpp).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/backend.h"
#include "watch/ctl_block.h"
#include "watch/touch_hash.h"

// ---- memory DOS and later runs address (conventional_alloc, resident) ----
constexpr uint16_t path_buffer_size = 130; // ASDB.PAC path, fpath_touch, open_path, full_path
constexpr uint16_t touch_map_size = 4096;  // the bitmap, followed by touch_dirty
constexpr uint16_t monitor_dta_size = 128; // the monitor's own transfer area
constexpr uint16_t box_rows = 11;          // the alert box
constexpr uint16_t box_cols = 52;

// The run-time context the hooks run in: on DOS the entry stubs switch to
// the installing run's stack (below its frames) and load its data segment,
// extra segment and index registers; on the host the hooks run on the
// caller's stack and reach the monitor's data directly.
struct runtime_context {
    uint16_t psp; // the monitor's program segment prefix
};

enum typing_state : uint16_t { watching = 0, pausing = 1, typing = 2, draining = 3 };

// Everything the resident monitor keeps, at one address, so that the entry
// stubs find all of it through one pointer. The whole program stays resident.
struct resident_data {
    // memory DOS and later runs address, carved by allocate_resident_data
    ctl_block* ctl;        // this run's ctl_block
    schedule_block* sched; // this run's schedule block
    uint8_t* asdb_record;  // 272-byte configuration copy
    uint8_t* touch_map;    // 4096-byte bitmap; touch_map[4096] is touch_dirty
    char* asdb_path;       // path of ASDB.PAC
    char* fpath_touch;     // path of ASFT.PAC
    uint8_t* dta;          // the monitor's 128-byte transfer area
    far_ptr dta_at;        // its far address
    uint16_t* window_save; // 11 x 52 cells under the alert box
    uint8_t* scratch;      // 128 bytes for reading the touch file in chunks

    // saved vectors and the hooks' run-time context (install_hooks.cpp)
    far_ptr previous_int08;        // the timer handler the timer hook chains to
    far_ptr previous_int21;        // the DOS handler the DOS hook chains to
    uint16_t TSR_size;             // resident size in paragraphs
    runtime_context saved_context; // what the entry stubs load

    // the DOS hook (dos_hook.cpp)
    char open_path[path_buffer_size]; // the caller's name as given
    char* full_path;                  // the name normalized (carved: DOS reads it where it is)
    far_ptr full_path_at;             // its far address
    char last_phantom[128];           // the phantom alerted last (without drive)
    uint16_t phantom_hit;             // 1 when the examined call is refused

    // the alert and the tune (alert.cpp, tune.cpp); the box is built anew
    // for every alert
    uint8_t alert_template[box_rows * box_cols];
    uint8_t alert_attr; // attribute of the box, from the screen under it
    uint8_t saved_page; // the caller's video page and cursor
    uint8_t saved_row, saved_col;
    uint16_t tone_loops; // delay blocks of one tone unit, measured at installation

    // the timer hook and the scheduler (timer_hook.cpp)
    uint16_t tick_count;        // free-running (calibrate_tone)
    int16_t idle_seconds;       // idle time, in steps of 5
    uint16_t flush_request;     // a touch-file flush is due (int21_hook)
    uint16_t five_second_ticks; // ticks since the last five-second step
    uint16_t minute_counter;    // five-second steps since the last minute (0..11)
    int16_t touch_seconds;      // seconds since the last flush request
    uint16_t last_kbd_tail;     // keyboard tail seen at the last processed tick
    uint16_t type_state;        // a typing_state
    uint16_t type_delay;        // countdown of state pausing
    uint16_t type_ptr;          // next character: offset in the configuration copy
    regs saved_regs;            // the interrupted program's registers
};
extern resident_data res;

// Allocates res in the program's block; false when the block is too small.
bool allocate_resident_data();
// Far address of an object that allocate_resident_data placed.
far_ptr far_address(const void* p);

// ---- the transient run --------------------------------------------------
int zemwatch_main(); // control.cpp: one run; returns the exit code
uint8_t find_vector();
struct installed_copy {
    uint8_t found; // 1 when a resident copy was found
    far_ptr block; // its ctl_block (the vector's value)
};
installed_copy find_installed();
void release_vector();
void locate_catalog(); // catalog.cpp
int read_config();
// config_check.cpp: the engine's file header (its first 64 bytes) and the
// configuration record as the catalog holds them; false for a damaged or
// foreign ASDB.PAC, which the monitor refuses as one it cannot read.
bool config_header_sound(const uint8_t* header);
bool config_record_sound(const uint8_t* record);
void install_hooks();                                        // install_hooks.cpp
void print_message(const char* text);                        // CR LF, text, CR LF
void print_message_path(const char* text, const char* path); // CR LF, text, path, CR LF

// ---- the DOS hook -------------------------------------------------------
void int21_hook(regs* r); // dos_hook.cpp
void filter_dos_calls();  // int21_hook's pass filter, once previous_int21 is known
void check_open();
int normalize_path(const char* source, char* target); // normalize_path.cpp: 0, or 1 = not examined
// The name in a file control block (DS:DX of service 0Fh) into open_path.
void fcb_name(far_ptr fcb, char* out);

// ---- alert and tune ------------------------------------------------------
bool alert_mode_ok(); // alert.cpp
void show_alert(const char* p);
void build_alert(const char* p); // into alert_template, alert_attr from window_save
uint8_t alert_attr_of(uint8_t a);
void play_tune(); // tune.cpp
void calibrate_tone();
void delay_loop(uint32_t iterations);
constexpr uint16_t delay_block = 2801;

// ---- touch recording (touch.cpp; the hash in touch_hash.cpp) --------------
void touch_path(const char* p);
int load_touch_map();
void merge_touch_file();
int write_touch_file();

// ---- timer hook and scheduler (timer_hook.cpp) ---------------------------
void int08_hook(regs* r);
void note_time(schedule_block* s);
void reset_timer_counters(); // five-second and touch-seconds counters
void reset_tick_count();     // the free-running tick counter and idle_seconds
