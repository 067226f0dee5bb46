// The kernel's cache of host directory listings: the names of a directory's
// entries and its metadata, kept while the host directory and its metadata
// file stay as they were. Host only.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sim/host_fs.h"

namespace sim {

// What a stat shows of a host file's identity and its last change.
struct host_stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime_ns = 0, ctime_ns = 0;
};

// One directory as the cache holds it. Sizes and times of its entries are
// not held: each entry handed out is stat'ed afresh (unless the scan was
// made in the same call).
struct cached_listing {
    host_stamp dir;               // the directory when scanned
    bool dir_settled = false;     // its modification time lies well before the scan
    std::vector<host_item> items; // by DOS name
    uint64_t scanned_in = 0;      // the call that scanned it
    bool meta_loaded = false;
    host_stamp meta_file;         // the metadata file when loaded
    bool meta_settled = false;
    meta_table meta;
};

// A listing is kept while a stat of the directory (and, for what needs the
// metadata, one of its metadata file) shows what it showed at the scan. A
// host file system may give two changes in quick succession the same
// modification time, so a listing whose directory was modified shortly
// before the scan is scanned again at every use until that time lies
// settle_ns in the past. The kernel also forgets a directory whenever it
// changes it.
class dir_cache {
public:
    // The entry of a DOS name, current in every field; false when there is none.
    bool find(const std::string& host_dir, const std::string& name, host_entry* out);
    // The host name of the subdirectory with a DOS name; false when there is none.
    bool subdir(const std::string& host_dir, const std::string& name, std::string* host_name);
    // The first entry after the DOS name after (from the first when null)
    // that accept takes, current in every field. accept sees the name, the
    // kind and the attributes the metadata gives as they are.
    bool next(const std::string& host_dir, const std::string* after,
              const std::function<bool(const host_entry&)>& accept, host_entry* out);
    // A directory the kernel changed (entries or metadata).
    void forget(const std::string& host_dir);
    // Every directory, as after a format.
    void clear() { listings_.clear(); }

    static constexpr int64_t settle_ns = 2000000000; // covers file systems that keep 2-second times
    static constexpr size_t max_listings = 4096;     // beyond, the cache starts afresh

private:
    cached_listing* names(const std::string& host_dir);
    void with_meta(const std::string& host_dir, cached_listing* l);
    int current(const std::string& host_dir, cached_listing* l, const host_item& item, host_entry* out);

    std::unordered_map<std::string, cached_listing> listings_;
    uint64_t call_ = 0;
};

} // namespace sim
