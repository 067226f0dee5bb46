// Where the catalog's files are, opening an existing catalog to read its
// configuration record, and closing the engine files at the end.
#include "catalog/catalog_files.h"

#include "catalog/file_numbers.h"
#include "engine/engine.h"
#include "platform/runtime.h"

char install_dir[install_dir_size];
char catalog_path_buffer[catalog_path_size];

char* catalog_path(const char* name)
{
    size_t n = rt_copy_text(catalog_path_buffer, sizeof catalog_path_buffer, install_dir);
    rt_copy_text(catalog_path_buffer + n, sizeof catalog_path_buffer - n, name);
    return catalog_path_buffer;
}

uint8_t existing_config[config_record_size];

bool open_existing_catalog()
{
    if (open_file(file_asnx, catalog_path("\\ASNX.PAC"), mode_permanent) != 0)
        return false;
    if (open_file(file_asdb, catalog_path("\\ASDB.PAC"), mode_permanent) != 0)
        return false;
    return read_variable_record(file_asdb, config_record_position, existing_config, config_record_size) == 0;
}

void close_catalog_files()
{
    static const int16_t files[] = {file_avfc, file_avfs, file_avfh, file_avft,
                                    file_avnx, file_avpa, file_asnx, file_asdb};
    for (int16_t file : files)
        close_file(file, 0);
}
