// The catalog files at the installer's level: opening an existing catalog to
// read its configuration record, and closing the engine files at the end.
#include "install/os_layer.h"

#include "catalog/file_numbers.h"
#include "engine/engine.h"
#include "platform/bytes.h"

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
    static const int16_t files[] = {file_avfc, file_avfs, file_avfh, file_avft, file_avnx, file_avpa, file_asnx, file_asdb};
    for (int16_t file : files)
        close_file(file, 0);
}
