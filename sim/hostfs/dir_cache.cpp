// The kernel's cache of host directory listings: listings by id, scanned
// once and kept while the host reports no change (or, unwatched, while a
// stat of the directory shows none), and what the host reports.
#include "sim/hostfs/dir_cache.h"

#include <time.h>

#include <algorithm>
#include <cstring>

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

// The finest step of a host file time: a time with a fraction of a second
// comes from a file system that keeps them, whose times advance with the
// kernel's coarse clock; a whole second may be all that is kept (2 s on
// some).
static int64_t time_step_ns(const host_stamp& s)
{
    if (s.mtime_ns % 1000000000 == 0)
        return 2000000000;
    struct timespec res {};
    clock_getres(CLOCK_REALTIME_COARSE, &res);
    return std::max<int64_t>(ns_of(res), 1000000) * 2;
}

// True when a change after `since` can no longer carry the stamp's
// modification time (a change to a directory's entries or a file's content
// sets it to the time of the change).
static bool settled(const host_stamp& s, int64_t since) { return !s.exists || s.mtime_ns < since - time_step_ns(s); }

cached_item* item_named(std::vector<cached_item>& items, const std::string& name)
{
    auto it = std::lower_bound(items.begin(), items.end(), name,
                               [](const cached_item& i, const std::string& n) { return i.item.name < n; });
    return it != items.end() && it->item.name == name ? &*it : nullptr;
}

// ---- calls, reports ---------------------------------------------------------

void dir_cache::use_watches(bool on)
{
    watches_on_ = on;
    clear();
}

void dir_cache::clear()
{
    listings_.clear();
    full_ = false;
    by_path_.clear();
    if (!by_wd_.empty() || !by_meta_wd_.empty())
        watch_.reset(); // drops every watch in one call
    by_wd_.clear();
    by_meta_wd_.clear();
    epoch_++;
}

void dir_cache::read_reports()
{
    if (read_in_ == call_)
        return;
    read_in_ = call_;
    take_reports([](const watch_event&) { return false; });
}

// Takes what the host reported, but for the reports own says an own change
// made; lost reports start the cache afresh.
void dir_cache::take_reports(const std::function<bool(const watch_event&)>& own)
{
    if (by_wd_.empty() && by_meta_wd_.empty())
        return;
    bool lost = false;
    watch_.read_events([&](const watch_event& e) {
        if (change_of(e) == watch_change::overflow)
            lost = true;
        else if (!own(e))
            report(e);
    });
    if (lost)
        clear();
}

void dir_cache::report(const watch_event& e)
{
    auto m = by_meta_wd_.find(e.wd);
    if (m != by_meta_wd_.end()) {
        meta_report(m->second, e);
        return;
    }
    auto w = by_wd_.find(e.wd);
    if (w == by_wd_.end())
        return;
    int id = w->second;
    cached_listing& l = listings_[id];
    watch_change c = change_of(e);
    if (c == watch_change::gone) {
        kill(id);
        return;
    }
    if (c == watch_change::none)
        return;
    if (std::strncmp(e.name, meta_file_name, std::strlen(meta_file_name)) == 0) {
        if (std::strcmp(e.name, meta_file_name) == 0) {
            l.meta_stale = true; // another program recorded entries: their stats may have changed too
            for (cached_item& i : l.items)
                i.stale = true;
        }
        return;
    }
    std::string name;
    if (!dos_name_of(e.name, &name))
        return;
    cached_item* item = item_named(l.items, name);
    if (c == watch_change::entries) {
        l.items_stale = true;
        if (item && item->child >= 0)
            kill(item->child); // the name may stand for another host entry now
    } else if (item) {
        item->stale = true;
    }
}

// A report of a metadata file's own watch: another program wrote it, or
// the watch ended with the file.
void dir_cache::meta_report(int id, const watch_event& e)
{
    cached_listing& l = listings_[id];
    watch_change c = file_change_of(e);
    if (c == watch_change::gone) {
        by_meta_wd_.erase(e.wd);
        if (l.meta_wd == e.wd)
            l.meta_wd = -1;
    } else if (c == watch_change::entry && l.meta_wd == e.wd) {
        l.meta_stale = true;
        for (cached_item& i : l.items)
            i.stale = true;
    }
}

// ---- listings -----------------------------------------------------------------

int dir_cache::id_of(const std::string& host_dir)
{
    auto it = by_path_.find(host_dir);
    if (it != by_path_.end())
        return it->second;
    int id = static_cast<int>(listings_.size());
    listings_.emplace_back();
    listings_.back().host_dir = host_dir;
    by_path_[host_dir] = id;
    full_ = listings_.size() >= max_listings;
    return id;
}

int dir_cache::root(const std::string& host_dir)
{
    int id = id_of(host_dir);
    return usable(id) ? id : -1;
}

int dir_cache::child(int dir, const std::string& name)
{
    cached_listing* l = usable(dir);
    if (l == nullptr)
        return -1;
    cached_item* item = item_named(l->items, name);
    if (item == nullptr || !S_ISDIR(item->item.st.st_mode))
        return -1; // a kind changes only with the directory's entries
    if (item->child >= 0 && listings_[item->child].alive)
        return item->child;
    item->child = id_of(l->host_dir + "/" + item->item.host_name); // a deque keeps l and item where they are
    return item->child;
}

bool dir_cache::alive(int dir, uint64_t epoch)
{
    if (!in_change_)
        read_reports();
    return epoch == epoch_ && dir >= 0 && static_cast<size_t>(dir) < listings_.size() && listings_[dir].alive;
}

// The listing of an id brought up to date, or null when its directory is gone.
cached_listing* dir_cache::usable(int dir)
{
    if (!in_change_)
        read_reports();
    if (dir < 0 || static_cast<size_t>(dir) >= listings_.size() || !listings_[dir].alive)
        return nullptr;
    cached_listing& l = listings_[dir];
    if (!l.loaded) {
        if (!load(dir))
            return nullptr;
        return &l;
    }
    if (l.wd >= 0) {
        if (l.items_stale)
            rescan(dir);
        return &l;
    }
    if (l.checked_in == call_)
        return &l;
    int64_t since = now_ns();
    host_stamp s = stamp_of(l.host_dir);
    if (!s.exists) {
        kill(dir);
        return nullptr;
    }
    if (!(l.dir_settled && same(l.dir, s))) {
        l.dir = s; // stamped before the scan: a change during it shows at the next check
        l.dir_settled = settled(s, since);
        rescan(dir);
    }
    l.checked_in = call_;
    return &l;
}

// Watches a listing when it can and scans it: false when its directory is gone.
bool dir_cache::load(int id)
{
    cached_listing& l = listings_[id];
    if (watches_on_) {
        l.entries_only = used_for_files_.count(l.host_dir) != 0;
        l.wd = watch_.add(l.host_dir, l.entries_only);
    }
    if (l.wd >= 0) {
        by_wd_[l.wd] = id;
    } else {
        int64_t since = now_ns();
        l.dir = stamp_of(l.host_dir);
        if (!l.dir.exists) {
            kill(id);
            return false;
        }
        l.dir_settled = settled(l.dir, since);
        l.checked_in = call_;
    }
    l.loaded = true;
    rescan(id);
    return true;
}

// Scans a listing again; subdirectories whose host entry stayed keep their listings.
void dir_cache::rescan(int id)
{
    std::vector<host_item> scanned = scan_items(listings_[id].host_dir);
    std::vector<cached_item> items;
    items.reserve(scanned.size());
    std::vector<cached_item> old = std::move(listings_[id].items);
    for (host_item& s : scanned) {
        cached_item c;
        c.item = std::move(s);
        cached_item* was = item_named(old, c.item.name);
        if (was && was->child >= 0 && was->item.host_name == c.item.host_name && S_ISDIR(c.item.st.st_mode) &&
            was->item.st.st_ino == c.item.st.st_ino && was->item.st.st_dev == c.item.st.st_dev) {
            c.child = was->child;
            was->child = -1;
        }
        items.push_back(std::move(c));
    }
    for (cached_item& o : old)
        if (o.child >= 0)
            kill(o.child);
    cached_listing& l = listings_[id];
    l.items = std::move(items);
    l.items_stale = false;
    l.scanned_in = call_;
}

// Loads the metadata of a listing when it changed.
void dir_cache::with_meta(cached_listing& l)
{
    if (l.wd >= 0) {
        if (!l.meta_loaded || l.meta_stale) {
            if (l.entries_only)
                watch_meta(l); // before the read: a change after it is reported
            l.meta = load_meta(l.host_dir, &l.meta_disk);
        }
        l.meta_loaded = true;
        l.meta_stale = false;
        return;
    }
    int64_t since = now_ns();
    host_stamp s = stamp_of(l.host_dir + "/" + meta_file_name);
    if (l.meta_loaded && l.meta_settled && same(l.meta_file, s))
        return;
    l.meta_file = s;
    l.meta_settled = settled(s, since);
    l.meta = load_meta(l.host_dir, &l.meta_disk);
    l.meta_loaded = true;
}

// A listing whose entries alone are watched learns of writes to its
// metadata file (which leave its entries as they are) through a watch of
// that file, taken again whenever the file may be a new one.
void dir_cache::watch_meta(cached_listing& l)
{
    int wd = watch_.add_file(l.host_dir + "/" + meta_file_name);
    if (wd == l.meta_wd)
        return;
    if (l.meta_wd >= 0)
        by_meta_wd_.erase(l.meta_wd); // on the file replaced: the host drops it with that file
    l.meta_wd = wd;
    if (wd >= 0)
        by_meta_wd_[wd] = by_wd_.at(l.wd);
}

// True when an item's stat needs no second look.
bool dir_cache::fresh(const cached_listing& l, const cached_item& item) const
{
    return l.wd >= 0 ? !item.stale && !l.entries_only : l.scanned_in == call_;
}

// The entry of an item, its stat taken again where it may have changed: 0,
// or 1 when the host entry is no longer what the scan found.
int dir_cache::current(cached_listing& l, cached_item& item, host_entry* out)
{
    if (!fresh(l, item)) {
        struct stat st;
        if (lstat((l.host_dir + "/" + item.item.host_name).c_str(), &st) != 0 || !visible_kind(st) ||
            S_ISDIR(st.st_mode) != S_ISDIR(item.item.st.st_mode))
            return 1;
        item.item.st = st;
        item.stale = false;
    }
    *out = entry_of(item.item.name, item.item.host_name, item.item.st, l.meta);
    return 0;
}

bool dir_cache::find(int dir, const std::string& name, host_entry* out)
{
    for (int attempt = 0; attempt < 2; attempt++) {
        cached_listing* l = usable(dir);
        if (l == nullptr)
            return false;
        cached_item* item = item_named(l->items, name);
        if (item == nullptr)
            return false;
        with_meta(*l);
        if (current(*l, *item, out) == 0)
            return true;
        rescan(dir); // in this call, so the second time hands out what it found
    }
    return false;
}

bool dir_cache::next(int dir, const std::string* after, const std::function<bool(const host_entry&)>& accept,
                     host_entry* out)
{
    for (int attempt = 0; attempt < 2; attempt++) {
        cached_listing* l = usable(dir);
        if (l == nullptr)
            return false;
        with_meta(*l);
        auto it = l->items.begin();
        if (after)
            it = std::upper_bound(l->items.begin(), l->items.end(), *after,
                                  [](const std::string& n, const cached_item& i) { return n < i.item.name; });
        bool stale = false;
        for (; it != l->items.end() && !stale; ++it) {
            host_entry e = entry_of(it->item.name, it->item.host_name, it->item.st, l->meta);
            if (!accept(e))
                continue;
            if (fresh(*l, *it)) {
                *out = e;
                return true;
            }
            stale = current(*l, *it, &e) != 0;
            if (!stale && accept(e)) {
                *out = e;
                return true;
            }
        }
        if (!stale)
            return false;
        rescan(dir);
    }
    return false;
}

// Ends a listing and every listing below it.
void dir_cache::kill(int id)
{
    cached_listing& l = listings_[id];
    if (!l.alive)
        return;
    l.alive = false;
    if (l.wd >= 0) {
        watch_.remove(l.wd);
        by_wd_.erase(l.wd);
        l.wd = -1;
    }
    if (l.meta_wd >= 0) {
        watch_.remove(l.meta_wd);
        by_meta_wd_.erase(l.meta_wd);
        l.meta_wd = -1;
    }
    auto it = by_path_.find(l.host_dir);
    if (it != by_path_.end() && it->second == id)
        by_path_.erase(it);
    forget_items(id);
}

void dir_cache::forget_items(int id)
{
    std::vector<cached_item> items = std::move(listings_[id].items);
    listings_[id].items.clear();
    for (cached_item& i : items)
        if (i.child >= 0)
            kill(i.child);
    cached_listing& l = listings_[id];
    l.meta.clear();
    l.meta_loaded = false;
    l.meta_disk = meta_file_state{};
}

} // namespace sim
