// The kernel's cache of host directory listings: the entries of each
// directory the sim looked into and its metadata, by listing id, kept while
// the host says nothing changed, and kept up to date through the kernel's
// own changes. Host only.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sim/hostfs/view.h"
#include "sim/hostfs/watch.h"

namespace sim {

// What a stat shows of a host file's identity and its last change.
struct host_stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime_ns = 0, ctime_ns = 0;
};

// One visible entry as a listing holds it.
struct cached_item {
    host_item item;     // DOS name, host name, stat
    bool stale = false; // the host reported a change: stat it again before use
    int child = -1;     // a subdirectory's listing, once a path went through it
};

// One directory. A watched listing (wd >= 0) is current until the host
// reports a change; its entries' stats hold until an entry is reported
// changed, except in a directory whose files this PC opens: there only its
// entries are watched (a full watch would tax every read and write of those
// files) and each entry is handed out with a fresh stat, and the metadata
// file has a watch of its own (for its closes after writing). An unwatched
// listing is checked by a stat of the directory and of its metadata file
// once in each DOS call, and hands each entry out with a fresh stat.
struct cached_listing {
    std::string host_dir;
    bool alive = true;              // false: removed, renamed or forgotten (its id is not reused)
    bool loaded = false;            // items hold a scan
    int wd = -1;                    // its watch, or -1
    bool entries_only = false;      // watched: its entries alone (files of it are opened here)
    bool items_stale = false;       // watched: entries came or went, scan again
    host_stamp dir;                 // unwatched: the directory when scanned
    bool dir_settled = false;       // unwatched: modified too long before the scan to be modified again unseen
    uint64_t checked_in = 0;        // the DOS call that last checked it
    uint64_t scanned_in = 0;        // the DOS call that scanned it
    std::vector<cached_item> items; // by DOS name
    bool meta_loaded = false;
    bool meta_stale = false; // watched: the metadata file was reported changed
    host_stamp meta_file;    // unwatched: the metadata file when loaded
    bool meta_settled = false;
    meta_table meta;
    meta_file_state meta_disk; // the metadata file as last written or read here
    int meta_wd = -1;          // entries alone watched: the metadata file's own watch, or -1
};

// The item of a DOS name in a listing's items, or null.
cached_item* item_named(std::vector<cached_item>& items, const std::string& name);

// Listings are found by id: a drive's root by its host path, every other
// directory through its parent's entry, so a path is resolved without
// building it and a search keeps its directory's id from its find first.
// An id stays valid while its listing is alive in the same epoch (a clear
// starts a new one).
class dir_cache {
public:
    // A DOS call begins: the host's reports are read at its first use of a listing.
    void new_call()
    {
        call_++;
        if (full_)
            clear();
    }
    // Whether the next call starts afresh: max_listings were reached.
    bool starts_afresh() const { return full_; }
    // Without watches every listing is checked by stamps (for tests, and
    // where the host gives none).
    void use_watches(bool on);

    // The listing of a host directory (a drive's root): its id, or -1 when
    // the directory is gone.
    int root(const std::string& host_dir);
    // The id of a host directory's listing, looked into later.
    int id_of(const std::string& host_dir);
    // The listing of the subdirectory with a DOS name: its id, or -1.
    int child(int dir, const std::string& name);
    // True when a listing id (of the epoch) still stands for its directory.
    bool alive(int dir, uint64_t epoch);
    uint64_t epoch() const { return epoch_; }
    const std::string& path(int dir) const { return listings_[dir].host_dir; }

    // The entry of a DOS name, current in every field; false when there is none.
    bool find(int dir, const std::string& name, host_entry* out);
    // The first entry after the DOS name after (from the first when null)
    // that accept takes, current in every field. accept sees the name, the
    // kind and the attributes the metadata gives as they are.
    bool next(int dir, const std::string* after, const std::function<bool(const host_entry&)>& accept, host_entry* out);

    // ---- the kernel's own changes, told after the host made them (dir_cache_changes.cpp)
    // An entry made or written: its stat (null: as the host has it now) and
    // what the metadata file records of it.
    void recorded(int dir, const std::string& name, const std::string& host_name, const struct stat* st, uint8_t attr,
                  uint16_t date, uint16_t time);
    // An entry removed.
    void removed(int dir, const std::string& name, const std::string& host_name);
    // An entry renamed, perhaps into another directory.
    void moved(int from, const std::string& from_name, const std::string& from_host, int to, const std::string& to_name,
               const std::string& to_host);
    // A file of a host directory opened here.
    void opened(const std::string& host_dir);
    // Every directory, as after a format or a diskette change.
    void clear();

    static constexpr size_t max_listings = 4096; // beyond, the cache starts afresh at the next call

private:
    cached_listing* usable(int dir);
    bool load(int id);
    void rescan(int id);
    void with_meta(cached_listing& l);
    void watch_meta(cached_listing& l);
    void store_meta_of(cached_listing& l);
    void meta_report(int id, const watch_event& e);
    void begin_change(int* dir1, int* dir2);
    bool own_report(const watch_event& e, int dir, const std::string& name) const;
    bool valid(int dir) const
    {
        return dir >= 0 && static_cast<size_t>(dir) < listings_.size() && listings_[dir].alive;
    }
    bool fresh(const cached_listing& l, const cached_item& item) const;
    int current(cached_listing& l, cached_item& item, host_entry* out);
    void kill(int id);
    void forget_items(int id);
    void read_reports();
    void take_reports(const std::function<bool(const watch_event&)>& own);
    void report(const watch_event& e);
    void own_reports(int dir1, const std::string& name1, int dir2, const std::string& name2);
    void changed(int dir);

    std::deque<cached_listing> listings_;
    std::unordered_map<std::string, int> by_path_;
    std::unordered_map<int, int> by_wd_;
    std::unordered_map<int, int> by_meta_wd_;        // metadata files' own watches
    std::unordered_set<std::string> used_for_files_; // host directories whose files were opened here
    host_watch watch_;
    bool watches_on_ = true;
    uint64_t call_ = 1;
    uint64_t read_in_ = 0; // the DOS call whose reports were read
    uint64_t epoch_ = 1;
    bool in_change_ = false; // telling an own change: the reports are read at its end
    bool full_ = false;      // max_listings reached: the next call starts afresh
};

} // namespace sim
