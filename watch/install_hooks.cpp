// Starting the resident machinery: the hooks' run-time context, the timer
// and DOS hooks (timer first), the clock, the schedule and the tone timing.
#include "platform/dos.h"
#include "platform/runtime.h"
#include "watch/monitor.h"

static void save_runtime_context() { res.saved_context.psp = program_psp(); }

// The schedule from the configuration copy (after note_time has set the clock).
static void init_schedule(schedule_block* s, const uint8_t* cfg)
{
    s->window_start = get_i16le(cfg + cfg_sched_start_min);
    s->slot_start = s->window_start;
    s->window_end = get_i16le(cfg + cfg_sched_end_min);
    s->slot_interval = get_i16le(cfg + cfg_sched_interval_min);
    s->slot_end = static_cast<int16_t>(s->slot_start + s->slot_interval);
    s->done_today = s->slot_interval == 0 ? 1 : 0;
}

void install_hooks()
{
    save_runtime_context();
    res.ctl->int21_busy = 1; // both hooks pass everything on while they are set up
    res.ctl->int08_busy = 1;
    reset_timer_counters();
    uint16_t psp = program_psp();
    res.TSR_size = static_cast<uint16_t>(far_peek16(far_ptr{2, psp}) - psp + 2); // the whole block, plus 2
    res.previous_int08 = dos_get_vector(0x08);                                   // 35h
    dos_set_vector(0x08, interrupt_entry(int08_hook));                           // 25h
    res.previous_int21 = dos_get_vector(0x21);
    filter_dos_calls();
    dos_set_vector(0x21, interrupt_entry(int21_hook));
    note_time(res.sched);
    init_schedule(res.sched, res.asdb_record);
    res.type_ptr = cfg_sched_command;
    reset_tick_count();
    calibrate_tone();
    res.ctl->int08_busy = 0;
    res.ctl->int21_busy = 0;
}
