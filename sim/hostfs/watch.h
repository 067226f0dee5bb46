// Watches on host directories: the host reports what changes in a watched
// directory (entries made, removed or renamed, attributes and times set,
// files closed after writing), so a listing stays valid without a stat at
// every use. Writes themselves are not reported: a file written by another
// program shows its new size when that program closes it. A watch of the
// entries alone costs the host nothing on reads and writes of the files in
// the directory; a full one adds to each. Host only.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// What one report says.
struct watch_event {
    int wd = -1;           // the watch it belongs to
    uint32_t mask = 0;     // what happened (the host's event bits)
    const char* name = ""; // the entry's host name; empty for the directory itself
};

// How an event touches a listing.
enum class watch_change : uint8_t {
    none,     // nothing the sim shows
    entries,  // an entry came, went or was renamed
    entry,    // an entry's attributes or content changed
    gone,     // the directory itself was removed, moved, or its watch ended
    overflow, // reports were lost: nothing can be trusted
};
watch_change change_of(const watch_event& e);
// How an event of a file's own watch (see add_file) touches what is known
// of the file: entry when it was closed after writing, gone when the watch
// ended (the file was removed, or replaced and dropped).
watch_change file_change_of(const watch_event& e);

class host_watch {
public:
    host_watch();
    ~host_watch();
    host_watch(const host_watch&) = delete;
    host_watch& operator=(const host_watch&) = delete;

    // False when the host gives no watches (every listing is then checked by stamps).
    bool available() const { return fd_ >= 0; }
    // Watches a directory (or changes what is watched of it): its watch,
    // or -1 when the host refuses one. entries_only: its entries coming,
    // going and renamed, not the changes inside them.
    int add(const std::string& host_dir, bool entries_only);
    // Watches one file for closes after writing: its watch, or -1 (no
    // such file). A file replaced through a rename keeps its old watch, on
    // the old file, until the host drops that.
    int add_file(const std::string& host_path);
    void remove(int wd);
    // Drops every watch at once.
    void reset();
    // Reads what was reported since the last read (one host call when
    // nothing was) and hands each event to f.
    template <class F>
    void read_events(F f)
    {
        while (fill())
            for (size_t at = 0; at < got_;)
                f(event_at(&at));
    }

private:
    bool fill();
    watch_event event_at(size_t* at);
    int fd_ = -1;
    size_t got_ = 0;
    bool drained_ = false; // the last read took every report there was
    alignas(8) char buf_[16384];
};

} // namespace sim
