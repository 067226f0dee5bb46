// Creation of a new Archive Catalog: the eight files, the configuration and
// volume records, the volume path and the default rules; the directories of
// the drive are registered by whoever walks it.
#include "catalog/catalog.h"

#include "engine/engine.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/runtime.h"

namespace {

void upper_case(char* text)
{
    for (char* p = text; *p != '\0'; p++)
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
}

void create_file(const catalog_file& f)
{
    const char* path = catalog_path(f.name);
    if (!f.index) {
        report_engine_error(create_data_file(f.number, path, f.length, catalog_extension_size, f.mode));
        return;
    }
    report_engine_error(
        create_index_file(f.number, path, f.length, 0, 0, catalog_index_members, catalog_extension_size, f.mode));
    for (uint16_t i = 0; i < f.member_count; i++) {
        const catalog_member& m = f.members[i];
        report_engine_error(create_index_member(f.number, m.key_length, 0, m.duplicates, m.member));
    }
}

// The configuration record goes first, and only at 518 do the monitors find it.
void write_config_record(const uint8_t* record)
{
    int32_t position = new_variable_record(file_asdb, config_record_size);
    if (position != config_record_position) {
        put_text("Data base creation error\n\n");
        dos_exit(1);
    }
    report_engine_error(write_variable_record(file_asdb, position, record, config_record_size));
}

void write_volume_record(const uint8_t* record)
{
    int32_t position = new_variable_record(file_asdb, volume_record_size);
    report_engine_error(write_variable_record(file_asdb, position, record, volume_record_size));
    report_engine_error(add_key(key_volume_kind_word, record + vol_key7_word, position, split_middle));
    report_engine_error(add_key(key_volume_word, record + vol_key8_word, position, split_middle));
}

} // namespace

void create_catalog_files()
{
    for (uint16_t i = 0; i < catalog_file_count; i++)
        create_file(catalog_files[i]);
}

void start_catalog(char* archive_id, bool network)
{
    upper_case(archive_id);
    create_catalog_files();
    uint8_t config[config_record_size];
    build_config_record(config, archive_id, install_dir, network, catalog_time_now());
    write_config_record(config);
}

void add_catalog_volume(char drive_letter, const char* archive_id, const char* label, bool netware, const char* server)
{
    // The volume record holds the archive ID as the configuration record does.
    char id[cfg_archive_id_size];
    rt_copy_text(id, sizeof id, archive_id);
    uint8_t volume[volume_record_size];
    build_volume_record(volume, drive_letter, id, label, netware, netware ? server : "");

    begin_directory_cache();
    char volume_path[directory_path_max + 1];
    build_volume_path(volume_path, archive_id, netware ? server : "", label);
    register_directory(volume_path);
    write_volume_record(volume);
    write_default_rules(netware);
}

void finish_catalog() { end_directory_cache(); }
