// The monitor's memory that DOS and later runs address: carved from the
// program's own block at the start of every run; a resident copy keeps it.
#include "platform/runtime.h"
#include "watch/monitor.h"

constinit resident_data res = {};

// The memory of resident_data's pointers, carved as one block.
struct resident_buffers {
    ctl_block ctl;
    schedule_block sched;
    uint8_t asdb_record[config_record_size];
    uint8_t touch_map[touch_map_size + 1]; // and touch_dirty
    char asdb_path[path_buffer_size];
    char fpath_touch[path_buffer_size];
    char full_path[path_buffer_size];
    uint8_t dta[monitor_dta_size];
    uint16_t window_save[box_rows * box_cols];
    uint8_t scratch[128];
};

bool allocate_resident_data()
{
    far_ptr at;
    resident_buffers* b = static_cast<resident_buffers*>(conventional_alloc(sizeof(resident_buffers), &at));
    if (b == 0)
        return false;
    res.ctl = &b->ctl;
    res.sched = &b->sched;
    res.asdb_record = b->asdb_record;
    res.touch_map = b->touch_map;
    res.asdb_path = b->asdb_path;
    res.fpath_touch = b->fpath_touch;
    res.full_path = b->full_path;
    res.dta = b->dta;
    res.window_save = b->window_save;
    res.scratch = b->scratch;
    res.dta_at = far_address(res.dta);
    res.full_path_at = far_address(res.full_path);
    return true;
}

far_ptr far_address(const void* p)
{
    far_ptr at = {0, 0};
    far_of(p, &at);
    return at;
}
