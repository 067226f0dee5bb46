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
constexpr uint16_t path_buffer_size = 130;   // ASDB.PAC path, fpath_touch, open_path, full_path
constexpr uint16_t touch_map_size = 4096;    // the bitmap, followed by touch_dirty
constexpr uint16_t monitor_dta_size = 128;   // the monitor's own transfer area
constexpr uint16_t box_rows = 11;            // the alert box
constexpr uint16_t box_cols = 52;

struct resident_data {
    ctl_block* ctl;          // this run's ctl_block
    schedule_block* sched;   // this run's schedule block
    uint8_t* asdb_record;    // 272-byte configuration copy
    uint8_t* touch_map;      // 4096-byte bitmap; touch_map[4096] is touch_dirty
    char* asdb_path;         // path of ASDB.PAC
    char* fpath_touch;       // path of ASFT.PAC
    uint8_t* dta;            // the monitor's 128-byte transfer area
    far_ptr dta_at;          // its far address
    uint16_t* window_save;   // 11 x 52 cells under the alert box
    uint8_t* scratch;        // 128 bytes for reading the touch file in chunks
};
extern resident_data res;

// Allocates res in the program's block; false when the block is too small.
bool allocate_resident_data();
// Far address of an object that allocate_resident_data placed.
far_ptr far_address(const void* p);

// ---- saved vectors and the hooks' run-time context (install_hooks.cpp) ----
extern far_ptr previous_int08;   // the timer handler the timer hook chains to
extern far_ptr previous_int21;   // the DOS handler the DOS hook chains to
extern uint16_t TSR_size;        // resident size in paragraphs

// ---- the transient run --------------------------------------------------
int zemwatch_main();             // control.cpp: one run; returns the exit code
uint8_t find_vector();
struct installed_copy {
    uint8_t found;               // 1 when a resident copy was found
    far_ptr block;               // its ctl_block (the vector's value)
};
installed_copy find_installed();
void release_vector();
void locate_catalog();           // catalog.cpp
int read_config();
void install_hooks();            // install_hooks.cpp
void print_message(const char* text);               // CR LF, text, CR LF
void print_message_path(const char* text, const char* path); // CR LF, text, path, CR LF

// ---- the DOS hook -------------------------------------------------------
void int21_hook(regs* r);        // dos_hook.cpp
void check_open();
extern char open_path[path_buffer_size];
extern char full_path[path_buffer_size];
extern char last_phantom[128];
extern uint16_t phantom_hit;
int normalize_path(const char* source, char* target); // normalize_path.cpp: 0, or 1 = not examined
// The name in a file control block (DS:DX of service 0Fh) into open_path.
void fcb_name(far_ptr fcb, char* out);

// ---- alert and tune ------------------------------------------------------
bool alert_mode_ok();            // alert.cpp
void show_alert(const char* p);
void build_alert(const char* p); // into alert_template, alert_attr from window_save
uint8_t alert_attr_of(uint8_t a);
extern uint8_t alert_template[box_rows * box_cols];
extern uint8_t alert_attr;
void play_tune();                // tune.cpp
void calibrate_tone();
void delay_loop(uint32_t iterations);
extern uint16_t tone_loops;
constexpr uint16_t delay_block = 2801;

// ---- touch recording (touch.cpp; the hash in touch_hash.cpp) --------------
void touch_path(const char* p);
int load_touch_map();
void merge_touch_file();
int write_touch_file();

// ---- timer hook and scheduler (timer_hook.cpp) ---------------------------
void int08_hook(regs* r);
void note_time(schedule_block* s);
void reset_timer_counters();     // five-second and touch-seconds counters
void reset_tick_count();         // the free-running tick counter and idle_seconds
extern uint16_t tick_count;
extern int16_t idle_seconds;
extern uint16_t flush_request;
