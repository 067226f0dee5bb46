// The layout of a FAT volume as the image code writes and reads it: boot
// sector fields, FAT12/FAT16 entries, 32-byte directory entries. Host only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dosrun {

constexpr uint32_t sector_bytes = 512;
constexpr uint32_t entry_bytes = 32;
constexpr uint32_t hard_disk_heads = 16, hard_disk_sectors = 63; // per cylinder: 16 heads of 63 sectors
constexpr uint32_t max_fat12_clusters = 4084, max_fat16_clusters = 65524;

// The geometry of a volume (what its boot sector says).
struct volume_layout {
    uint32_t first_sector = 0; // of the volume in the image (63 behind a partition table)
    uint32_t sectors_per_cluster = 1;
    uint32_t reserved = 1;
    uint32_t fat_sectors = 9;
    uint32_t fats = 2;
    uint32_t root_entries = 224;
    uint32_t clusters = 0;      // data clusters (numbered 2 ..)
    uint32_t total_sectors = 0; // of the volume
    uint8_t media = 0xF0;
    uint32_t track_sectors = 18, heads = 2;
    bool fat16 = false;

    uint32_t cluster_bytes() const { return sectors_per_cluster * sector_bytes; }
    uint32_t root_sectors() const { return (root_entries * entry_bytes + sector_bytes - 1) / sector_bytes; }
    uint32_t fat_start() const { return first_sector + reserved; }
    uint32_t root_start() const { return fat_start() + fats * fat_sectors; }
    uint32_t data_start() const { return root_start() + root_sectors(); }
    uint64_t cluster_offset(uint32_t cluster) const
    {
        return (static_cast<uint64_t>(data_start()) + static_cast<uint64_t>(cluster - 2) * sectors_per_cluster) *
               sector_bytes;
    }
};

// The FAT's entry for a cluster, and setting it.
uint32_t fat_entry(const std::vector<uint8_t>& fat, bool fat16, uint32_t cluster);
void set_fat_entry(std::vector<uint8_t>* fat, bool fat16, uint32_t cluster, uint32_t value);
// The end-of-chain test and mark.
bool end_of_chain(bool fat16, uint32_t value);
uint32_t chain_end(bool fat16);

inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p) { return get16(p) | (static_cast<uint32_t>(get16(p + 2)) << 16); }
inline void put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// Directory entry fields.
namespace entry {
constexpr int name = 0x00, attr = 0x0B, create_time = 0x0E, create_date = 0x10, access_date = 0x12, write_time = 0x16,
              write_date = 0x18, cluster = 0x1A, size = 0x1C;
}
constexpr uint8_t attr_volume = 0x08, attr_directory = 0x10, attr_long_name = 0x0F;

// The layout read from a volume's boot sector; false when it is no FAT12 or FAT16 volume.
bool read_layout(const uint8_t* boot, uint32_t first_sector, volume_layout* out, std::string* error);

} // namespace dosrun
