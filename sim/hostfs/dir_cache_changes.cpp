// The kernel's own changes to host directories, kept in the listings: the
// entry and the metadata change in memory, the metadata file is written
// from them, and what the host reports of these changes is read at once
// and passed over (a listing of an unwatched directory is checked afresh
// instead). What the host reported before a change is read before it, so
// that a change another program made is in the table the change writes
// and its report is not taken for one of the change's own.
#include <algorithm>
#include <cstring>

#include "sim/hostfs/dir_cache.h"

namespace sim {

static meta_record record_of(const struct stat& st, uint8_t attr, uint16_t date, uint16_t time)
{
    meta_record r;
    r.attr = attr;
    r.date = date;
    r.time = time;
    r.mtime_sec = st.st_mtim.tv_sec;
    r.mtime_nsec = st.st_mtim.tv_nsec;
    r.size = static_cast<uint64_t>(st.st_size);
    return r;
}

static void put_item(std::vector<cached_item>& items, const std::string& name, const std::string& host_name,
                     const struct stat& st)
{
    if (cached_item* it = item_named(items, name)) {
        it->item.host_name = host_name;
        it->item.st = st;
        it->stale = false;
        return;
    }
    cached_item c;
    c.item = host_item{name, host_name, st};
    auto at = std::lower_bound(items.begin(), items.end(), name,
                               [](const cached_item& i, const std::string& n) { return i.item.name < n; });
    items.insert(at, std::move(c));
}

// True for the names an own change of host_name in a directory makes
// the host report: the entry, the metadata file and its temporary.
static bool own_name(const char* reported, const std::string& host_name)
{
    return host_name == reported || std::strncmp(reported, meta_file_name, std::strlen(meta_file_name)) == 0;
}

// True when a report is one an own change of name in a listing makes: of
// the entry or the metadata file through the directory's watch, or the
// close of the metadata file after writing through the file's own watch.
bool dir_cache::own_report(const watch_event& e, int dir, const std::string& name) const
{
    if (e.wd < 0 || !valid(dir))
        return false;
    const cached_listing& l = listings_[dir];
    if (e.wd == l.wd)
        return own_name(e.name, name);
    return e.wd == l.meta_wd && file_change_of(e) == watch_change::entry;
}

void dir_cache::own_reports(int dir1, const std::string& name1, int dir2, const std::string& name2)
{
    in_change_ = false;
    read_in_ = call_;
    take_reports([&](const watch_event& e) { return own_report(e, dir1, name1) || own_report(e, dir2, name2); });
}

// An own change begins: what the host reported before it is read first.
// Lost reports start the cache afresh; the listings of the change are then
// found again by their paths.
void dir_cache::begin_change(int* dir1, int* dir2)
{
    if (read_in_ != call_) {
        std::string path1 = valid(*dir1) ? listings_[*dir1].host_dir : std::string();
        std::string path2 = dir2 && valid(*dir2) ? listings_[*dir2].host_dir : std::string();
        uint64_t epoch = epoch_;
        read_reports();
        if (epoch != epoch_) {
            *dir1 = path1.empty() ? -1 : id_of(path1);
            if (dir2)
                *dir2 = path2.empty() ? -1 : id_of(path2);
        }
    }
    in_change_ = true;
}

// The table of a listing written to its metadata file.
void dir_cache::store_meta_of(cached_listing& l)
{
    meta_write w = store_meta(l.host_dir, l.meta, &l.meta_disk);
    if (w == meta_write::replaced && l.entries_only && l.wd >= 0)
        watch_meta(l); // a new file
}

// An unwatched listing is scanned and its metadata loaded afresh at its next use.
void dir_cache::changed(int dir)
{
    if (!valid(dir) || listings_[dir].wd >= 0)
        return;
    listings_[dir].dir_settled = false;
    listings_[dir].checked_in = 0;
    listings_[dir].meta_loaded = false;
}

void dir_cache::recorded(int dir, const std::string& name, const std::string& host_name, const struct stat* st,
                         uint8_t attr, uint16_t date, uint16_t time)
{
    begin_change(&dir, nullptr);
    cached_listing* l = usable(dir);
    if (l != nullptr) {
        with_meta(*l);
        cached_item* item = item_named(l->items, name);
        struct stat now {};
        host_entry e;
        bool known = st ? (now = *st, st->st_nlink > 0 && visible_kind(*st))
                        : (item && current(*l, *item, &e) == 0 && (now = item->item.st, true));
        if (known) {
            put_item(l->items, name, host_name, now);
            l->meta[name] = record_of(now, attr, date, time);
            store_meta_of(*l);
        } else {
            l->items_stale = true; // gone behind the sim's back
        }
    }
    own_reports(dir, host_name, -1, "");
    changed(dir);
}

void dir_cache::removed(int dir, const std::string& name, const std::string& host_name)
{
    begin_change(&dir, nullptr);
    if (cached_listing* l = usable(dir)) {
        with_meta(*l);
        if (cached_item* item = item_named(l->items, name)) {
            if (item->child >= 0)
                kill(item->child);
            l->items.erase(l->items.begin() + (item - l->items.data()));
        }
        if (l->meta.erase(name))
            store_meta_of(*l);
    }
    own_reports(dir, host_name, -1, "");
    changed(dir);
}

void dir_cache::moved(int from, const std::string& from_name, const std::string& from_host, int to,
                      const std::string& to_name, const std::string& to_host)
{
    begin_change(&from, &to);
    cached_listing* f = usable(from);
    cached_listing* t = usable(to);
    if (f && t) {
        with_meta(*f);
        with_meta(*t);
        if (cached_item* item = item_named(f->items, from_name)) {
            struct stat st = item->item.st;
            if (item->child >= 0)
                kill(item->child); // a directory's path changed
            f->items.erase(f->items.begin() + (item - f->items.data()));
            put_item(t->items, to_name, to_host, st);
        } else {
            t->items_stale = true;
        }
        auto r = f->meta.find(from_name);
        if (r != f->meta.end()) {
            meta_record rec = r->second;
            f->meta.erase(r);
            store_meta_of(*f);
            t->meta[to_name] = rec;
            store_meta_of(*t);
        }
    }
    own_reports(from, from_host, to, to_host);
    changed(from);
    changed(to);
}

// A directory whose files are opened here keeps the watch of its entries
// alone from then on: a program that opens files of it once mostly does so
// again, and changing the watch back and forth would cost two host calls
// an open.
void dir_cache::opened(const std::string& host_dir)
{
    if (!used_for_files_.insert(host_dir).second)
        return;
    auto it = by_path_.find(host_dir);
    if (it == by_path_.end())
        return;
    int id = it->second;
    cached_listing& l = listings_[id];
    if (!l.alive || l.wd < 0 || l.entries_only)
        return;
    if (l.meta_loaded)
        watch_meta(l); // before the directory's watch stops reporting its writes
    int wd = watch_.add(l.host_dir, true);
    if (wd != l.wd) {
        if (wd >= 0 && by_wd_.count(wd) == 0)
            watch_.remove(wd);
        kill(id); // the directory is not what was watched: look again
        return;
    }
    l.entries_only = true;
}

} // namespace sim
