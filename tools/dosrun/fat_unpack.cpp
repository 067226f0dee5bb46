// A FAT image unpacked back into the host folder it was made from.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "sim/hostfs/view.h"
#include "tools/dosrun/fat_image.h"
#include "tools/dosrun/fat_layout.h"

namespace dosrun {

namespace {

namespace fs = std::filesystem;

struct image_entry {
    std::string name; // "NAME.EXT"
    uint8_t attr = 0;
    uint16_t date = 0, time = 0; // the fields DOS reports
    uint32_t cluster = 0, size = 0;
};

struct reader {
    int fd = -1;
    volume_layout l;
    std::vector<uint8_t> fat;
    std::string error;
    reported_time reported = reported_time::creation;

    bool read(uint64_t offset, void* out, size_t n)
    {
        if (pread(fd, out, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n))
            return true;
        error = "short image";
        return false;
    }
    // The bytes of a cluster chain, at most limit of them; false on a broken chain.
    bool chain(uint32_t first, uint64_t limit, std::vector<uint8_t>* out)
    {
        out->clear();
        uint32_t c = first, steps = 0;
        while (c >= 2 && !end_of_chain(l.fat16, c) && out->size() < limit) {
            if (c >= l.clusters + 2 || ++steps > l.clusters) {
                error = "a broken cluster chain";
                return false;
            }
            size_t at = out->size();
            out->resize(at + l.cluster_bytes());
            if (!read(l.cluster_offset(c), &(*out)[at], l.cluster_bytes()))
                return false;
            c = fat_entry(fat, l.fat16, c);
        }
        if (out->size() > limit)
            out->resize(static_cast<size_t>(limit));
        return true;
    }
};

std::vector<image_entry> parse_entries(const std::vector<uint8_t>& dir, reported_time reported)
{
    bool creation = reported == reported_time::creation;
    std::vector<image_entry> out;
    for (size_t at = 0; at + entry_bytes <= dir.size(); at += entry_bytes) {
        const uint8_t* p = &dir[at];
        if (p[0] == 0x00)
            break;
        if (p[0] == 0xE5 || p[0] == '.' || p[entry::attr] == attr_long_name || (p[entry::attr] & attr_volume))
            continue;
        std::string form(reinterpret_cast<const char*>(p), 11);
        if (form[0] == 0x05)
            form[0] = static_cast<char>(0xE5);
        image_entry e;
        e.name = sim::name_of_entry_form(form);
        e.attr = p[entry::attr];
        e.time = get16(p + (creation ? entry::create_time : entry::write_time));
        e.date = get16(p + (creation ? entry::create_date : entry::write_date));
        e.cluster = get16(p + entry::cluster);
        e.size = get32(p + entry::size);
        out.push_back(e);
    }
    return out;
}

// The host time of DOS date and time words (local), or -1 for an invalid date.
int64_t host_time_of(uint16_t date, uint16_t time)
{
    struct tm tm {};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = 2 * (time & 31);
    tm.tm_isdst = -1;
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday == 0 || tm.tm_hour > 23 || tm.tm_min > 59)
        return -1;
    return static_cast<int64_t>(mktime(&tm));
}

bool same_content(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return in.good() || in.eof() ? have == bytes : false;
}

bool write_content(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The host file gets the DOS time (seconds of 60 and more stay in the metadata).
void set_host_time(const std::string& path, uint16_t date, uint16_t time)
{
    int64_t t = host_time_of(date, time);
    if (t < 0)
        return;
    struct timespec times[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Records what DOS reports of the entry where the host's own view differs.
void keep_words(const std::string& dir, const image_entry& e)
{
    sim::host_entry now;
    if (!sim::find_host_entry(dir, e.name, &now))
        return;
    uint8_t want_attr = (e.attr & attr_directory) ? static_cast<uint8_t>((e.attr & ~attr_volume) | attr_directory)
                                                  : static_cast<uint8_t>(e.attr & ~(attr_volume | attr_directory));
    if (now.attr != want_attr || now.date != e.date || now.time != e.time)
        sim::record_entry(dir, e.name, e.attr, e.date, e.time);
}

bool unpack_dir(reader& r, const std::vector<image_entry>& entries, const std::string& dir);

bool unpack_entry(reader& r, const image_entry& e, const std::string& dir,
                  const std::map<std::string, sim::host_entry>& host)
{
    auto it = host.find(e.name);
    std::error_code ec;
    bool is_dir = (e.attr & attr_directory) != 0;
    std::string path = dir + "/" + (it != host.end() ? it->second.host_name : e.name);
    if (it != host.end() && it->second.is_dir != is_dir) {
        fs::remove_all(path, ec);
        sim::forget_entry(dir, e.name);
        path = dir + "/" + e.name;
    }
    std::vector<uint8_t> bytes;
    if (is_dir) {
        if (!fs::is_directory(path) && !fs::create_directory(path, ec)) {
            r.error = "cannot create " + path;
            return false;
        }
        if (!r.chain(e.cluster, UINT64_MAX, &bytes) || !unpack_dir(r, parse_entries(bytes, r.reported), path))
            return false;
        set_host_time(path, e.date, e.time);
    } else {
        if (!r.chain(e.cluster, e.size, &bytes))
            return false;
        if (bytes.size() != e.size) {
            r.error = e.name + ": the chain is shorter than the file";
            return false;
        }
        if (!same_content(path, bytes)) {
            if (!write_content(path, bytes)) {
                r.error = "cannot write " + path;
                return false;
            }
            set_host_time(path, e.date, e.time);
        }
    }
    keep_words(dir, e);
    return true;
}

bool unpack_dir(reader& r, const std::vector<image_entry>& entries, const std::string& dir)
{
    std::map<std::string, sim::host_entry> host;
    for (const sim::host_entry& h : sim::list_directory(dir))
        host[h.name] = h;
    std::map<std::string, bool> kept;
    for (const image_entry& e : entries)
        kept[e.name] = true;
    for (const auto& [name, h] : host)
        if (!kept.count(name)) {
            std::error_code ec;
            fs::remove_all(dir + "/" + h.host_name, ec);
            sim::forget_entry(dir, name);
        }
    for (const image_entry& e : entries)
        if (!unpack_entry(r, e, dir, host))
            return false;
    return true;
}

} // namespace

bool unpack_image(const std::string& image_path, bool diskette, const std::string& folder, std::string* error,
                  reported_time reported)
{
    reader r;
    r.reported = reported;
    r.fd = open(image_path.c_str(), O_RDONLY);
    if (r.fd < 0) {
        *error = "cannot open " + image_path;
        return false;
    }
    uint8_t sector[sector_bytes];
    uint32_t first = 0;
    bool ok = r.read(0, sector, sizeof sector);
    if (ok && !diskette) {
        first = get32(sector + 0x1BE + 8);
        ok = r.read(static_cast<uint64_t>(first) * sector_bytes, sector, sizeof sector);
    }
    ok = ok && read_layout(sector, first, &r.l, &r.error);
    if (ok) {
        r.fat.resize(r.l.fat_sectors * sector_bytes);
        ok = r.read(static_cast<uint64_t>(r.l.fat_start()) * sector_bytes, r.fat.data(), r.fat.size());
    }
    std::vector<uint8_t> root(r.l.root_sectors() * sector_bytes);
    ok = ok && r.read(static_cast<uint64_t>(r.l.root_start()) * sector_bytes, root.data(), root.size());
    ok = ok && unpack_dir(r, parse_entries(root, r.reported), folder);
    close(r.fd);
    if (!ok)
        *error = image_path + ": " + r.error;
    return ok;
}

} // namespace dosrun
