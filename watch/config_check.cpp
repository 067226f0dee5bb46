// The transient run's test of what it read from ASDB.PAC before it goes
// resident: the engine's file header at the start of the file, and a
// schedule a catalog can hold in the configuration record. A damaged or
// foreign file fails here rather than making the timer hook type its bytes
// at the DOS prompt.
#include "catalog/config_record.h"
#include "platform/bytes.h"
#include "watch/monitor.h"

constexpr uint16_t minutes_per_day = 1440;

bool config_header_sound(const uint8_t* header)
{
    return get_u16le(header + asdb_header_format_id) == asdb_format_id &&
           get_u16le(header + asdb_header_node_size) == asdb_node_size &&
           get_u16le(header + asdb_header_file_type) == asdb_file_type;
}

// Printable characters up to a NUL inside the 40-byte field.
static bool command_sound(const uint8_t* cmd)
{
    for (uint16_t i = 0; i < cfg_sched_command_size; i++) {
        if (cmd[i] == 0)
            return true;
        if (cmd[i] < 0x20 || cmd[i] > 0x7E)
            return false;
    }
    return false;
}

static bool is_minute_of_day(const uint8_t* field)
{
    int16_t m = get_i16le(field);
    return m >= 0 && m < static_cast<int16_t>(minutes_per_day);
}

static bool not_negative(const uint8_t* field) { return get_i16le(field) >= 0; }

bool config_record_sound(const uint8_t* record)
{
    return is_minute_of_day(record + cfg_sched_start_min) && is_minute_of_day(record + cfg_sched_end_min) &&
           not_negative(record + cfg_sched_interval_min) && not_negative(record + cfg_idle_threshold_sec) &&
           not_negative(record + cfg_touch_rate_sec) && command_sound(record + cfg_sched_command);
}
