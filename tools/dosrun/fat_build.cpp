// A FAT image made from a host folder, entries in the simulated PC's order.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "sim/hostfs/view.h"
#include "tools/dosrun/fat_image.h"
#include "tools/dosrun/fat_layout.h"

namespace dosrun {

namespace {

struct node {
    sim::host_entry e;
    std::string host_path;
    std::vector<node> children;
    uint32_t first_cluster = 0;
    uint32_t cluster_count = 0;
};

void collect(const std::string& dir, std::vector<node>* out)
{
    for (const sim::host_entry& e : sim::list_directory(dir)) {
        node n;
        n.e = e;
        n.host_path = dir + "/" + e.host_name;
        if (e.is_dir)
            collect(n.host_path, &n.children);
        out->push_back(std::move(n));
    }
}

// Clusters each entry needs, and their sum over the tree.
uint32_t size_tree(std::vector<node>* nodes, uint32_t cluster_bytes)
{
    uint32_t sum = 0;
    for (node& n : *nodes) {
        if (n.e.is_dir) {
            uint32_t bytes = static_cast<uint32_t>(n.children.size() + 2) * entry_bytes;
            n.cluster_count = (bytes + cluster_bytes - 1) / cluster_bytes;
            sum += size_tree(&n.children, cluster_bytes);
        } else {
            n.cluster_count =
                static_cast<uint32_t>((static_cast<uint64_t>(n.e.size) + cluster_bytes - 1) / cluster_bytes);
        }
        sum += n.cluster_count;
    }
    return sum;
}

uint32_t round_up(uint32_t v, uint32_t unit) { return (v + unit - 1) / unit * unit; }

bool diskette_layout(std::vector<node>* root, uint32_t root_count, volume_layout* out, std::string* error)
{
    struct shape {
        uint32_t sectors, per_cluster, root, track;
    };
    static const shape shapes[] = {{2880, 1, 224, 18}, {5760, 2, 240, 36}};
    for (const shape& s : shapes) {
        volume_layout l;
        l.total_sectors = s.sectors;
        l.sectors_per_cluster = s.per_cluster;
        l.root_entries = std::max(s.root, round_up(root_count, 16));
        l.fat_sectors = 9;
        l.track_sectors = s.track;
        l.heads = 2;
        l.media = 0xF0;
        uint32_t meta = l.reserved + l.fats * l.fat_sectors + l.root_sectors();
        l.clusters = (l.total_sectors - meta) / l.sectors_per_cluster;
        if (size_tree(root, l.cluster_bytes()) <= l.clusters) {
            *out = l;
            return true;
        }
    }
    *error = "the folder does not fit on a 2.88 MB diskette";
    return false;
}

bool hard_disk_layout(const image_request& r, uint32_t root_count, uint32_t used, volume_layout* out,
                      std::string* error)
{
    volume_layout l;
    l.first_sector = hard_disk_sectors;
    l.sectors_per_cluster = r.cluster / sector_bytes;
    l.root_entries = std::max<uint32_t>(512, round_up(root_count, 16));
    l.media = 0xF8;
    l.track_sectors = hard_disk_sectors;
    l.heads = hard_disk_heads;
    uint64_t free = r.free ? *r.free : 16ull << 20;
    uint64_t clusters = used + free / r.cluster;
    if (clusters > max_fat16_clusters) {
        *error = "free, cluster: the folder and " + std::to_string(free) + " free bytes need more than " +
                 std::to_string(max_fat16_clusters) + " clusters of " + std::to_string(r.cluster) +
                 " bytes (a larger cluster or less free space fits)";
        return false;
    }
    l.clusters = static_cast<uint32_t>(std::max<uint64_t>(clusters, 1));
    l.fat16 = l.clusters > max_fat12_clusters;
    uint32_t fat_bytes = l.fat16 ? (l.clusters + 2) * 2 : ((l.clusters + 2) * 3 + 1) / 2;
    l.fat_sectors = (fat_bytes + sector_bytes - 1) / sector_bytes;
    l.total_sectors = l.reserved + l.fats * l.fat_sectors + l.root_sectors() + l.clusters * l.sectors_per_cluster;
    *out = l;
    return true;
}

void assign_clusters(std::vector<node>* nodes, uint32_t* next)
{
    for (node& n : *nodes) {
        if (n.cluster_count) {
            n.first_cluster = *next;
            *next += n.cluster_count;
        }
        if (n.e.is_dir)
            assign_clusters(&n.children, next);
    }
}

void put_entry(uint8_t* p, const std::string& form, uint8_t attr, uint16_t date, uint16_t time, uint32_t cluster,
               uint32_t size)
{
    std::memset(p, 0, entry_bytes);
    std::memcpy(p, form.data(), 11);
    if (p[0] == 0xE5)
        p[0] = 0x05;
    p[entry::attr] = attr;
    put16(p + entry::create_time, time);
    put16(p + entry::create_date, date);
    put16(p + entry::access_date, date);
    put16(p + entry::write_time, time);
    put16(p + entry::write_date, date);
    put16(p + entry::cluster, cluster);
    put32(p + entry::size, size);
}

void put_node_entry(uint8_t* p, const node& n)
{
    put_entry(p, sim::entry_form(n.e.name), n.e.attr, n.e.date, n.e.time, n.first_cluster, n.e.is_dir ? 0 : n.e.size);
}

std::string padded_label(const std::string& label)
{
    std::string s = label.substr(0, 11);
    s.resize(11, ' ');
    return s;
}

std::vector<uint8_t> boot_sector(const volume_layout& l, const std::string& label)
{
    std::vector<uint8_t> b(sector_bytes, 0);
    static const uint8_t jump[3] = {0xEB, 0x3C, 0x90};
    std::memcpy(&b[0], jump, 3);
    std::memcpy(&b[3], "VELMORA ", 8);
    put16(&b[0x0B], sector_bytes);
    b[0x0D] = static_cast<uint8_t>(l.sectors_per_cluster);
    put16(&b[0x0E], l.reserved);
    b[0x10] = static_cast<uint8_t>(l.fats);
    put16(&b[0x11], l.root_entries);
    put16(&b[0x13], l.total_sectors < 0x10000 ? l.total_sectors : 0);
    b[0x15] = l.media;
    put16(&b[0x16], l.fat_sectors);
    put16(&b[0x18], l.track_sectors);
    put16(&b[0x1A], l.heads);
    put32(&b[0x1C], l.first_sector);
    put32(&b[0x20], l.total_sectors < 0x10000 ? 0 : l.total_sectors);
    b[0x24] = l.first_sector ? 0x80 : 0x00;
    b[0x26] = 0x29;
    put32(&b[0x27], 0x1995E5E5);
    std::memcpy(&b[0x2B], label.empty() ? "NO NAME    " : padded_label(label).c_str(), 11);
    std::memcpy(&b[0x36], l.fat16 ? "FAT16   " : "FAT12   ", 8);
    b[0x3E] = 0xCD; // not bootable: int 18h
    b[0x3F] = 0x18;
    b[0x1FE] = 0x55;
    b[0x1FF] = 0xAA;
    return b;
}

// A partition table with one primary partition holding the volume.
std::vector<uint8_t> partition_table(const volume_layout& l, uint32_t disk_sectors)
{
    std::vector<uint8_t> m(sector_bytes, 0);
    uint8_t* p = &m[0x1BE];
    auto chs = [&](uint32_t lba, uint8_t* out) {
        uint32_t per_cyl = l.heads * l.track_sectors;
        uint32_t c = std::min<uint32_t>(lba / per_cyl, 1023), h = lba % per_cyl / l.track_sectors;
        uint32_t s = lba % l.track_sectors + 1;
        out[0] = static_cast<uint8_t>(h);
        out[1] = static_cast<uint8_t>(s | ((c >> 2) & 0xC0));
        out[2] = static_cast<uint8_t>(c);
    };
    p[0] = 0x80;
    chs(l.first_sector, p + 1);
    p[4] = l.fat16 ? (l.total_sectors < 0x10000 ? 0x04 : 0x06) : 0x01;
    chs(std::min(l.first_sector + l.total_sectors, disk_sectors) - 1, p + 5);
    put32(p + 8, l.first_sector);
    put32(p + 12, l.total_sectors);
    m[0x1FE] = 0x55;
    m[0x1FF] = 0xAA;
    return m;
}

struct writer {
    int fd = -1;
    bool ok = true;
    void at(uint64_t offset, const void* data, size_t n)
    {
        if (ok && pwrite(fd, data, n, static_cast<off_t>(offset)) != static_cast<ssize_t>(n))
            ok = false;
    }
};

void set_chain(std::vector<uint8_t>* fat, bool fat16, const node& n)
{
    for (uint32_t i = 0; i < n.cluster_count; i++)
        set_fat_entry(fat, fat16, n.first_cluster + i,
                      i + 1 == n.cluster_count ? chain_end(fat16) : n.first_cluster + i + 1);
}

bool write_file_data(writer& w, const volume_layout& l, const node& n, std::string* error)
{
    std::ifstream in(n.host_path, std::ios::binary);
    std::vector<char> buf(l.cluster_bytes());
    uint64_t left = n.e.size;
    for (uint32_t i = 0; i < n.cluster_count && left; i++) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
        if (!in.read(buf.data(), static_cast<std::streamsize>(want))) {
            *error = "cannot read " + n.host_path;
            return false;
        }
        w.at(l.cluster_offset(n.first_cluster + i), buf.data(), want);
        left -= want;
    }
    return true;
}

// Writes a directory's entries (a subdirectory's cluster; the root's are the
// caller's), the chains and data of its children, and the trees below them.
bool write_tree(writer& w, const volume_layout& l, std::vector<uint8_t>* fat, const std::vector<node>& nodes,
                uint32_t self, uint32_t parent, const sim::host_entry* self_entry, std::string* error)
{
    std::vector<uint8_t> dir;
    if (self_entry) {
        dir.resize(2 * entry_bytes);
        put_entry(&dir[0], ".          ", attr_directory, self_entry->date, self_entry->time, self, 0);
        put_entry(&dir[entry_bytes], "..         ", attr_directory, self_entry->date, self_entry->time, parent, 0);
    }
    for (const node& n : nodes) {
        if (self_entry) { // the root's entries are the caller's
            size_t at = dir.size();
            dir.resize(at + entry_bytes);
            put_node_entry(&dir[at], n);
        }
        set_chain(fat, l.fat16, n);
        if (n.e.is_dir ? !write_tree(w, l, fat, n.children, n.first_cluster, self, &n.e, error)
                       : !write_file_data(w, l, n, error))
            return false;
    }
    if (self_entry)
        w.at(l.cluster_offset(self), dir.data(), dir.size());
    return true;
}

} // namespace

bool build_image(const std::string& folder, const image_request& request, const std::string& image_path,
                 image_shape* shape, std::string* error)
{
    std::vector<node> root;
    collect(folder, &root);
    uint32_t root_count = static_cast<uint32_t>(root.size()) + (request.label.empty() ? 0 : 1);
    volume_layout l;
    if (request.diskette ? !diskette_layout(&root, root_count, &l, error)
                         : !hard_disk_layout(request, root_count, size_tree(&root, request.cluster), &l, error))
        return false;
    uint32_t next = 2;
    assign_clusters(&root, &next);

    uint32_t disk_sectors = l.first_sector + l.total_sectors;
    if (!request.diskette) {
        uint32_t per_cyl = hard_disk_heads * hard_disk_sectors;
        shape->cylinders = std::max<uint32_t>((disk_sectors + per_cyl - 1) / per_cyl, 6); // DOSBox: over 2880 KiB
        disk_sectors = shape->cylinders * per_cyl;
    }
    writer w;
    w.fd = open(image_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (w.fd < 0 || ftruncate(w.fd, static_cast<off_t>(disk_sectors) * sector_bytes) != 0) {
        *error = "cannot create " + image_path;
        if (w.fd >= 0)
            close(w.fd);
        return false;
    }
    if (!request.diskette)
        w.at(0, partition_table(l, disk_sectors).data(), sector_bytes);
    w.at(static_cast<uint64_t>(l.first_sector) * sector_bytes, boot_sector(l, request.label).data(), sector_bytes);

    std::vector<uint8_t> fat(l.fat_sectors * sector_bytes, 0);
    set_fat_entry(&fat, l.fat16, 0, 0xFF00u | l.media);
    set_fat_entry(&fat, l.fat16, 1, chain_end(l.fat16));
    std::vector<uint8_t> root_dir(l.root_sectors() * sector_bytes, 0);
    size_t slot = 0;
    if (!request.label.empty())
        put_entry(&root_dir[entry_bytes * slot++], padded_label(request.label), attr_volume, request.label_date,
                  request.label_time, 0, 0);
    for (const node& n : root)
        put_node_entry(&root_dir[entry_bytes * slot++], n);
    if (!write_tree(w, l, &fat, root, 0, 0, nullptr, error)) {
        close(w.fd);
        return false;
    }
    for (uint32_t i = 0; i < l.fats; i++)
        w.at(static_cast<uint64_t>(l.fat_start() + i * l.fat_sectors) * sector_bytes, fat.data(), fat.size());
    w.at(static_cast<uint64_t>(l.root_start()) * sector_bytes, root_dir.data(), root_dir.size());
    bool ok = w.ok && close(w.fd) == 0;
    if (!ok)
        *error = "cannot write " + image_path;
    return ok;
}

} // namespace dosrun
