// Creation of a new Archive Catalog: the eight files, the configuration and
// volume records, the volume path, the default rules and the walk that
// registers every directory of the drive.
#include "catalog/catalog.h"

#include "engine/engine.h"
#include "install/console.h"
#include "install/edition.h"
#include "install/os_layer.h"
#include "install/walker.h"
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
    report_engine_error(create_index_file(f.number, path, f.length, 0, 0, catalog_index_members,
                                          catalog_extension_size, f.mode));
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
        exit_installer(1);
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

void register_walked_directory(const char* name, const char* path)
{
    (void)name;
    register_directory(path);
}

} // namespace

void create_catalog_files()
{
    for (uint16_t i = 0; i < catalog_file_count; i++)
        create_file(catalog_files[i]);
}

int16_t create_catalog(char* archive_id, uint8_t drive)
{
    upper_case(archive_id);
    create_catalog_files();

    uint8_t config[config_record_size];
    build_config_record(config, archive_id, install_dir, network_edition, catalog_time_now());
    write_config_record(config);

    char letter = static_cast<char>('A' + drive - 1);
    char label[vol_label_size];
    volume_label(letter, label);
    bool netware = (probe_netware(drive) & netware_both) == netware_both;
    uint8_t volume[volume_record_size];
    build_volume_record(volume, letter, reinterpret_cast<const char*>(config + cfg_archive_id), label, netware,
                        netware ? server_name : "");

    begin_directory_index();
    char volume_path[directory_path_max + 1];
    build_volume_path(volume_path, archive_id, netware ? server_name : "", label);
    register_directory(volume_path);
    write_volume_record(volume);
    write_default_rules(netware);

    begin_directory_walk();
    walk_tree("\\", nullptr, nullptr, register_walked_directory, nullptr);
    end_directory_walk();
    end_directory_index();
    return 1;
}
