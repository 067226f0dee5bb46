// FAT12/FAT16 entries and the boot sector's geometry.
#include "tools/dosrun/fat_layout.h"

namespace dosrun {

uint32_t fat_entry(const std::vector<uint8_t>& fat, bool fat16, uint32_t cluster)
{
    if (fat16)
        return 2 * cluster + 1 < fat.size() ? get16(&fat[2 * cluster]) : 0xFFFF;
    size_t at = cluster + cluster / 2;
    if (at + 1 >= fat.size())
        return 0xFFF;
    uint16_t pair = get16(&fat[at]);
    return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
}

void set_fat_entry(std::vector<uint8_t>* fat, bool fat16, uint32_t cluster, uint32_t value)
{
    std::vector<uint8_t>& f = *fat;
    if (fat16) {
        put16(&f[2 * cluster], value);
        return;
    }
    size_t at = cluster + cluster / 2;
    uint16_t pair = get16(&f[at]);
    if (cluster & 1)
        pair = static_cast<uint16_t>((pair & 0x000F) | ((value & 0xFFF) << 4));
    else
        pair = static_cast<uint16_t>((pair & 0xF000) | (value & 0xFFF));
    put16(&f[at], pair);
}

bool end_of_chain(bool fat16, uint32_t value) { return fat16 ? value >= 0xFFF8 : value >= 0xFF8; }
uint32_t chain_end(bool fat16) { return fat16 ? 0xFFFF : 0xFFF; }

bool read_layout(const uint8_t* boot, uint32_t first_sector, volume_layout* out, std::string* error)
{
    volume_layout l;
    l.first_sector = first_sector;
    uint32_t bytes = get16(boot + 0x0B);
    l.sectors_per_cluster = boot[0x0D];
    l.reserved = get16(boot + 0x0E);
    l.fats = boot[0x10];
    l.root_entries = get16(boot + 0x11);
    l.total_sectors = get16(boot + 0x13) ? get16(boot + 0x13) : get32(boot + 0x20);
    l.media = boot[0x15];
    l.fat_sectors = get16(boot + 0x16);
    if (bytes != sector_bytes || l.sectors_per_cluster == 0 || l.fats == 0 || l.fat_sectors == 0 ||
        boot[0x1FE] != 0x55 || boot[0x1FF] != 0xAA) {
        *error = "not a FAT12 or FAT16 volume";
        return false;
    }
    uint32_t meta = l.reserved + l.fats * l.fat_sectors + l.root_sectors();
    if (l.total_sectors <= meta) {
        *error = "a FAT volume without data sectors";
        return false;
    }
    l.clusters = (l.total_sectors - meta) / l.sectors_per_cluster;
    l.fat16 = l.clusters > max_fat12_clusters;
    *out = l;
    return true;
}

} // namespace dosrun
