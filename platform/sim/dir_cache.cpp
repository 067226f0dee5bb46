// The kernel's cache of host directory listings: scans kept while one stat
// of the directory (and one of its metadata file) shows no change, entries
// stat'ed afresh when handed out.
#include "platform/sim/dir_cache.h"

#include <time.h>

#include <algorithm>

namespace sim {

static int64_t ns_of(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

static int64_t now_ns()
{
    struct timespec t {};
    clock_gettime(CLOCK_REALTIME, &t);
    return ns_of(t);
}

static host_stamp stamp_of(const std::string& path)
{
    host_stamp s;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime_ns = ns_of(st.st_mtim);
    s.ctime_ns = ns_of(st.st_ctim);
    return s;
}

static bool same(const host_stamp& a, const host_stamp& b)
{
    return a.exists == b.exists && a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime_ns == b.mtime_ns &&
           a.ctime_ns == b.ctime_ns;
}

// True when a change after `since` can no longer carry the stamp's
// modification time (a change to a directory's entries or a file's content
// sets it to the time of the change).
static bool settled(const host_stamp& s, int64_t since)
{
    return !s.exists || s.mtime_ns < since - dir_cache::settle_ns;
}

static std::vector<host_item>::iterator item_named(std::vector<host_item>& items, const std::string& name)
{
    auto it = std::lower_bound(items.begin(), items.end(), name,
                               [](const host_item& i, const std::string& n) { return i.name < n; });
    return it != items.end() && it->name == name ? it : items.end();
}

// The listing of a directory, scanned again when it changed; null when the
// directory is gone.
cached_listing* dir_cache::names(const std::string& host_dir)
{
    int64_t since = now_ns();
    host_stamp s = stamp_of(host_dir);
    auto it = listings_.find(host_dir);
    if (it != listings_.end() && it->second.dir_settled && same(it->second.dir, s))
        return &it->second;
    if (!s.exists) {
        if (it != listings_.end())
            listings_.erase(it);
        return nullptr;
    }
    if (it == listings_.end() && listings_.size() >= max_listings)
        listings_.clear();
    cached_listing& l = listings_[host_dir];
    l = cached_listing{};
    l.dir = s; // stamped before the scan: a change during it shows at the next use
    l.dir_settled = settled(s, since);
    l.items = scan_items(host_dir);
    l.scanned_in = call_;
    return &l;
}

// Loads the metadata of a listing when it changed.
void dir_cache::with_meta(const std::string& host_dir, cached_listing* l)
{
    int64_t since = now_ns();
    host_stamp s = stamp_of(host_dir + "/" + meta_file_name);
    if (l->meta_loaded && l->meta_settled && same(l->meta_file, s))
        return;
    l->meta_file = s;
    l->meta_settled = settled(s, since);
    l->meta = load_meta(host_dir);
    l->meta_loaded = true;
}

// The entry of an item with its current stat: 0, or 1 when the host entry
// is no longer what the scan found (the listing is stale).
int dir_cache::current(const std::string& host_dir, cached_listing* l, const host_item& item, host_entry* out)
{
    struct stat st = item.st;
    if (l->scanned_in != call_) {
        if (lstat((host_dir + "/" + item.host_name).c_str(), &st) != 0 || !visible_kind(st) ||
            S_ISDIR(st.st_mode) != S_ISDIR(item.st.st_mode))
            return 1;
    }
    *out = entry_of(item.name, item.host_name, st, l->meta);
    return 0;
}

bool dir_cache::find(const std::string& host_dir, const std::string& name, host_entry* out)
{
    call_++;
    for (int attempt = 0; attempt < 2; attempt++) {
        cached_listing* l = names(host_dir);
        if (l == nullptr)
            return false;
        auto it = item_named(l->items, name);
        if (it == l->items.end())
            return false;
        with_meta(host_dir, l);
        if (current(host_dir, l, *it, out) == 0)
            return true;
        forget(host_dir); // scanned afresh, in this call, the second time
    }
    return false;
}

bool dir_cache::subdir(const std::string& host_dir, const std::string& name, std::string* host_name)
{
    call_++;
    cached_listing* l = names(host_dir);
    if (l == nullptr)
        return false;
    auto it = item_named(l->items, name);
    if (it == l->items.end() || !S_ISDIR(it->st.st_mode))
        return false; // a kind changes only with the directory's entries
    *host_name = it->host_name;
    return true;
}

bool dir_cache::next(const std::string& host_dir, const std::string* after,
                     const std::function<bool(const host_entry&)>& accept, host_entry* out)
{
    call_++;
    for (int attempt = 0; attempt < 2; attempt++) {
        cached_listing* l = names(host_dir);
        if (l == nullptr)
            return false;
        with_meta(host_dir, l);
        auto it = l->items.begin();
        if (after)
            it = std::upper_bound(l->items.begin(), l->items.end(), *after,
                                  [](const std::string& n, const host_item& i) { return n < i.name; });
        bool stale = false;
        for (; it != l->items.end() && !stale; ++it) {
            host_entry e = entry_of(it->name, it->host_name, it->st, l->meta);
            if (!accept(e))
                continue;
            stale = current(host_dir, l, *it, &e) != 0;
            if (!stale && accept(e)) {
                *out = e;
                return true;
            }
        }
        if (!stale)
            return false;
        forget(host_dir);
    }
    return false;
}

void dir_cache::forget(const std::string& host_dir) { listings_.erase(host_dir); }

} // namespace sim
