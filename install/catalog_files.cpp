// The catalog files at the installer's level: opening an existing catalog to
// read its configuration record, and closing the engine files at the end.
#include "install/os_layer.h"

#include "engine/engine.h"

uint8_t existing_config[existing_config_size];

bool open_existing_catalog()
{
    if (open_file(7, catalog_path("\\ASNX.PAC"), mode_permanent) != 0)
        return false;
    if (open_file(1, catalog_path("\\ASDB.PAC"), mode_permanent) != 0)
        return false;
    return read_variable_record(1, existing_config_position, existing_config, existing_config_size) == 0;
}

void close_catalog_files()
{
    static const int16_t files[] = {3, 5, 4, 6, 17, 2, 7, 1};
    for (int16_t file : files)
        close_file(file, 0);
}
