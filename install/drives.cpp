// Drives and disks: the current drive, free space, diskette presence at BIOS
// level, the volume label.
#include "install/os_layer.h"
#include "install/search.h"

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/runtime.h"

int16_t select_drive(uint8_t drive)
{
    dos_select_drive(static_cast<uint8_t>(drive - 1)); // 0Eh
    return dos_current_drive() + 1 == drive ? 0 : 1;   // 19h
}

int16_t disk_free(uint8_t drive, disk_space* out)
{
    uint16_t sectors_per_cluster = 0, available = 0, bytes_per_sector = 0, total = 0;
    if (!dos_disk_free(drive, &sectors_per_cluster, &available, &bytes_per_sector, &total)) // 36h
        return 1;
    if (sectors_per_cluster == 0)
        return 1;
    out->drive = drive;
    out->total_clusters = total;
    out->available_clusters = available;
    out->bytes_per_cluster = static_cast<uint16_t>(sectors_per_cluster * bytes_per_sector);
    return 0;
}

bool diskette_ready(uint8_t drive)
{
    uint8_t bios_drive = static_cast<uint8_t>(drive - 1);
    // A diskette that was just changed may fail the first access.
    if (bios_disk_verify(bios_drive, 0, 0, 1, 1) == 0 || bios_disk_verify(bios_drive, 0, 0, 1, 1) == 0)
        return true;
    bios_disk_reset(bios_drive);
    bios_disk_status(bios_drive);
    return false;
}

static dir_search label_search;

char* volume_label(char letter, char* result)
{
    memset(result, 0, 13);
    char pattern[] = "x:\\*.*";
    pattern[0] = letter;
    int16_t rc = search_first(&label_search, pattern, attr_volume);
    while (rc == 0 && (search_attribute(label_search.record) & attr_volume) == 0)
        rc = search_next(&label_search);
    if (rc != 0)
        return result;
    const char* found = search_name(label_search.record);
    size_t out = 0;
    for (size_t i = 0; found[i] != '\0' && i < 12 && out < 11; i++) {
        if (i == 8 && found[i] == '.')
            continue;
        result[out++] = found[i];
    }
    return result;
}
