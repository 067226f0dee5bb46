// The timer hook: the monitor's clock in five-second steps, touch-file
// flush requests, and the idle-time scheduler that types the configured
// command into the BIOS keyboard buffer, one character every fourth tick.
// All comparisons are signed 16-bit comparisons.
#include "platform/bios_data.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "watch/monitor.h"

constexpr uint16_t five_second_step_ticks = 91;
constexpr int16_t max_idle_seconds = 32767;
constexpr uint8_t typed_scan_code = 0x30;

static uint16_t bda_word(uint16_t off) { return far_peek16(far_ptr{off, bda}); }
static int16_t config_word(uint16_t off) { return get_i16le(res.asdb_record + off); }

void reset_timer_counters()
{
    res.five_second_ticks = 0;
    res.touch_seconds = 0;
}

void reset_tick_count()
{
    res.tick_count = 0;
    res.idle_seconds = 0;
}

void note_time(schedule_block* s)
{
    dos_date d;
    dos_get_date(&d); // 2Ah
    s->day_of_week = d.weekday;
    dos_time t;
    dos_get_time(&t); // 2Ch
    s->minute_of_day = static_cast<int16_t>(t.hour * 60 + t.minute);
    if (s->slot_interval != 0)
        s->done_today = 0;
}

static void first_slot(schedule_block* s)
{
    s->slot_start = s->window_start;
    s->slot_end = static_cast<int16_t>(s->window_start + s->slot_interval);
}

static void advance_slot(schedule_block* s)
{
    for (;;) {
        s->slot_start = static_cast<int16_t>(s->slot_start + s->slot_interval);
        s->slot_end = static_cast<int16_t>(s->slot_end + s->slot_interval);
        if (s->slot_end > s->window_end)
            s->slot_end = s->window_end;
        if (s->slot_start >= s->slot_end) { // the window is used up
            first_slot(s);
            s->done_today = 1;
            return;
        }
        if (s->minute_of_day < s->slot_end)
            return;
    }
}

static void next_minute(schedule_block* s)
{
    s->minute_of_day = static_cast<int16_t>(s->minute_of_day + 1);
    if (s->minute_of_day != 1440)
        return;
    s->minute_of_day = 0;
    s->day_of_week = static_cast<uint8_t>(s->day_of_week + 1 == 7 ? 0 : s->day_of_week + 1);
    first_slot(s);
    s->done_today = s->slot_interval == 0 ? 1 : 0;
}

// idle_seconds stops at its largest step below 32768 instead of turning
// negative, so that a workstation left alone for more than nine hours still
// counts as idle.
static void count_idle_step()
{
    if (res.idle_seconds <= max_idle_seconds - 5)
        res.idle_seconds = static_cast<int16_t>(res.idle_seconds + 5);
}

static void five_second_step()
{
    count_idle_step();
    if (++res.minute_counter == 12) {
        res.minute_counter = 0;
        next_minute(res.sched);
    }
    res.five_second_ticks = 0;
    res.touch_seconds = static_cast<int16_t>(res.touch_seconds + 5);
    if (res.touch_seconds >= config_word(cfg_touch_rate_sec)) {
        res.flush_request = 1;
        res.touch_seconds = 0;
    }
}

static bool day_matches(uint8_t days, uint8_t today)
{
    if (days & 0x80)
        return (days & (0x40 >> today)) != 0;
    return days == today;
}

// The character to type next; the end of the configuration copy ends the
// command as a NUL would.
static uint8_t next_command_char() { return res.type_ptr < config_record_size ? res.asdb_record[res.type_ptr] : 0; }

static void typing_step()
{
    res.ctl->int08_busy = 1; // cleared when the hook leaves
    res.ctl->int21_busy = 1;
    res.type_state = pausing;
    res.type_delay = 2;
    far_poke16(far_ptr{bda_shift_state, bda}, 0); // Caps, Num, Scroll Lock, Insert and held shifts off
    uint8_t c = next_command_char();
    if (c == 0) {
        res.type_ptr = cfg_sched_command;
        res.type_state = draining;
        advance_slot(res.sched);
        return;
    }
    uint16_t tail = bda_word(bda_kbd_tail);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next == bda_word(bda_kbd_end))
        next = bda_word(bda_kbd_start);
    if (next == bda_word(bda_kbd_head))
        return; // full: the same character at the next typing step
    far_poke16(far_ptr{tail, bda}, make_word(typed_scan_code, c));
    far_poke16(far_ptr{bda_kbd_tail, bda}, next);
    res.type_ptr++;
}

static void watch_for_slot()
{
    schedule_block* s = res.sched;
    if (!(res.idle_seconds > config_word(cfg_idle_threshold_sec)) || s->done_today == 1 ||
        !day_matches(res.asdb_record[cfg_sched_days], s->day_of_week) || !(s->minute_of_day >= s->slot_start))
        return;
    if (s->minute_of_day <= s->slot_end) {
        res.type_state = typing;
        typing_step();
    } else {
        advance_slot(s);
    }
}

static void run_scheduler()
{
    uint16_t tail = bda_word(bda_kbd_tail);
    if (tail != res.last_kbd_tail) { // a key came (or the last character typed)
        res.idle_seconds = 0;
        res.last_kbd_tail = tail;
        return;
    }
    switch (res.type_state) {
    case watching:
        watch_for_slot();
        break;
    case pausing:
        if (res.type_delay == 0) {
            res.type_state = typing;
            typing_step();
        } else {
            res.type_delay--;
        }
        break;
    case typing:
        typing_step();
        break;
    case draining:
        if (bda_word(bda_kbd_head) == tail) {
            res.type_state = watching;
            res.idle_seconds = 0;
        }
        break;
    }
}

void int08_hook(regs* r)
{
    enable_interrupts();
    res.five_second_ticks++;
    res.tick_count++;
    res.ctl->int08_mark = 1;
    if (res.ctl->int08_busy == 1 || res.ctl->int21_busy == 1 || res.ctl->config_busy == 1) {
        chain_handler(res.previous_int08, r);
        return;
    }
    if (res.five_second_ticks >= five_second_step_ticks)
        five_second_step();
    res.saved_regs = *r; // the interrupted program's registers
    run_scheduler();
    disable_interrupts();
    *r = res.saved_regs;
    res.ctl->int08_busy = 0;
    res.ctl->int21_busy = 0;
    enable_interrupts();
    chain_handler(res.previous_int08, r);
}
