// The simulated PC's timer, screen and speaker as harnesses see them: ticks
// on demand, the text page, the cursor, the speaker's timeline. Host only.
#pragma once

#include <cstdint>
#include <string>

#include "sim/machine/pc.h"

namespace sim {

// The virtual speed: one timer tick per this many delay-loop iterations.
constexpr uint32_t steps_per_tick = 5602;
// The timer's input clock (Hz) and the tick rate it gives.
constexpr double timer_clock_hz = 1193182.0;
constexpr double ticks_per_second = timer_clock_hz / 65536.0;
// Ticks from midnight to midnight, where the BIOS count rolls over.
constexpr uint32_t ticks_per_day = 0x1800B0; // 1573040

// One timer tick through vector 08h (whatever hooks it, down to the BIOS's
// own handler, which counts the tick at 0040:006Ch).
void deliver_tick(pc& p);
// The virtual time in delay steps: ticks delivered and steps since.
inline uint64_t virtual_time(const pc& p) { return p.ticks_delivered * steps_per_tick + p.steps_into_tick; }

// BIOS data area fields of the video BIOS.
uint8_t video_mode(pc& p);    // 0040:0049
uint8_t active_page(pc& p);   // 0040:0062
bool text_mode(uint8_t mode); // modes 0-3 and 7
// Sets a video mode as interrupt 10h AH=00h does (the screen is cleared).
void set_video_mode(pc& p, uint8_t mode);
// Cell (character low, attribute high) of the active page; 0 outside a text mode.
uint16_t screen_cell(pc& p, int row, int col);
int screen_columns(pc& p);
// Cursor of the active page: row and column.
void cursor_of(pc& p, int* row, int* col);

// The speaker: frequency of a sound in Hz from its channel 2 count.
double sound_hz(const pc::speaker_sound& s);

} // namespace sim
