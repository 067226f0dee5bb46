// The monitor's memory that DOS and later runs address: carved from the
// program's own block at the start of every run; a resident copy keeps it.
#include "platform/runtime.h"
#include "watch/monitor.h"

constinit resident_data res = {};

static void* carve(uint16_t n, bool* ok)
{
    far_ptr at;
    void* p = conventional_alloc(n, &at);
    if (p == 0)
        *ok = false;
    return p;
}

bool allocate_resident_data()
{
    bool ok = true;
    res.ctl = static_cast<ctl_block*>(carve(sizeof(ctl_block), &ok));
    res.sched = static_cast<schedule_block*>(carve(sizeof(schedule_block), &ok));
    res.asdb_record = static_cast<uint8_t*>(carve(config_record_size, &ok));
    res.touch_map = static_cast<uint8_t*>(carve(touch_map_size + 1, &ok));
    res.asdb_path = static_cast<char*>(carve(path_buffer_size, &ok));
    res.fpath_touch = static_cast<char*>(carve(path_buffer_size, &ok));
    res.full_path = static_cast<char*>(carve(path_buffer_size, &ok));
    res.dta = static_cast<uint8_t*>(carve(monitor_dta_size, &ok));
    res.window_save = static_cast<uint16_t*>(carve(box_rows * box_cols * 2, &ok));
    res.scratch = static_cast<uint8_t*>(carve(128, &ok));
    if (ok) {
        res.dta_at = far_address(res.dta);
        res.full_path_at = far_address(res.full_path);
    }
    return ok;
}

far_ptr far_address(const void* p)
{
    far_ptr at = {0, 0};
    far_of(p, &at);
    return at;
}
