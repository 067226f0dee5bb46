// Byte images of the configuration record and the volume record, and the
// volume path, as a new catalog holds them.
#include "catalog/catalog.h"

#include "platform/runtime.h"

namespace {

const char scheduled_command[] = "zem2tape /a /q";
const char log_name[] = "\\zem_log";

// Constant bytes and words of the configuration record.
struct config_byte {
    uint16_t offset;
    uint8_t value;
};
const config_byte config_bytes[] = {
    {10, 2},  {11, 1},    {12, 0},    {13, 'y'},  {26, 0xFF}, {107, 1},   {108, 7},   {109, 'e'},
    {111, 0}, {245, 'y'}, {246, 'n'}, {247, 'p'}, {248, 'n'}, {249, 'y'}, {250, 'n'}, {251, 'n'},
};
struct config_word {
    uint16_t offset;
    uint16_t value;
};
const config_word config_words[] = {
    {0, 1},
    {cfg_format_version, config_format_version},
    {cfg_record_marker, config_record_marker_value},
    {6, 0},
    {8, 1008},
    {14, 0},
    {cfg_sched_start_min, 1080},
    {cfg_sched_end_min, 1110},
    {cfg_sched_interval_min, 0},
    {cfg_idle_threshold_sec, 900},
    {cfg_touch_rate_sec, 10},
    {114, 1},
    {142, 3},
    {196, 55},
};

} // namespace

void build_config_record(uint8_t* record, const char* archive_id, const char* directory, bool network,
                         uint32_t created_time)
{
    memset(record, 0, config_record_size);
    for (const config_word& w : config_words)
        put_u16le(record + w.offset, w.value);
    for (const config_byte& b : config_bytes)
        record[b.offset] = b.value;
    rt_copy_text(reinterpret_cast<char*>(record + cfg_sched_command), cfg_sched_command_size, scheduled_command);
    char* log = reinterpret_cast<char*>(record + cfg_log_path);
    size_t used = rt_copy_text(log, cfg_log_path_size, directory);
    rt_copy_text(log + used, cfg_log_path_size - used, log_name);
    record[cfg_network_edition] = network ? 'y' : 'n';
    put_u16le(record + cfg_created_time_high, static_cast<uint16_t>(created_time >> 16));
    put_u32le(record + cfg_created_time, created_time);
    rt_copy_text(reinterpret_cast<char*>(record + cfg_archive_id), cfg_archive_id_size, archive_id);
}

void build_volume_record(uint8_t* record, char drive_letter, const char* archive_id, const char* label, bool netware,
                         const char* server)
{
    memset(record, 0, volume_record_size);
    put_u16le(record + vol_kind, netware ? volume_kind_netware : volume_kind_dos);
    put_u16le(record + vol_key8_word, 1);
    put_u16le(record + vol_key7_word, 1);
    record[vol_drive_letter] = static_cast<uint8_t>(drive_letter);
    rt_copy_text(reinterpret_cast<char*>(record + vol_archive_id), vol_archive_id_size, archive_id);
    rt_copy_text(reinterpret_cast<char*>(record + vol_label), vol_label_size, label);
    if (netware)
        rt_copy_text(reinterpret_cast<char*>(record + vol_server_name), vol_server_name_size, server);
}

void build_volume_path(char* out, const char* archive_id, const char* server, const char* label)
{
    snprintf(out, directory_path_max + 1, "%s:%s%s%s", archive_id, server, server[0] != '\0' ? "\\" : "", label);
}
