// Watches on host directories through the host's inotify descriptor, read
// without waiting.
#include "sim/hostfs/watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace sim {

// Entries made, removed or renamed; attributes and times set; a file
// closed after writing; the directory itself removed or moved. Plain
// writes are left out: reporting every write would cost more than the write.
constexpr uint32_t entry_events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t content_events = IN_ATTRIB | IN_CLOSE_WRITE;

watch_change change_of(const watch_event& e)
{
    if (e.mask & IN_Q_OVERFLOW)
        return watch_change::overflow;
    if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
        return watch_change::gone;
    if (e.name[0] == '\0')
        return watch_change::none; // the directory's own times: its entries are what they were
    if (e.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
        return watch_change::entries;
    if (e.mask & (IN_ATTRIB | IN_CLOSE_WRITE | IN_MODIFY))
        return watch_change::entry;
    return watch_change::none;
}

watch_change file_change_of(const watch_event& e)
{
    if (e.mask & IN_Q_OVERFLOW)
        return watch_change::overflow;
    if (e.mask & IN_IGNORED)
        return watch_change::gone;
    return (e.mask & IN_CLOSE_WRITE) ? watch_change::entry : watch_change::none;
}

host_watch::host_watch() { fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

host_watch::~host_watch()
{
    if (fd_ >= 0)
        close(fd_);
}

int host_watch::add(const std::string& host_dir, bool entries_only)
{
    if (fd_ < 0)
        return -1;
    uint32_t mask = entry_events | (entries_only ? 0 : content_events);
    return inotify_add_watch(fd_, host_dir.c_str(), mask | IN_ONLYDIR | IN_DONT_FOLLOW);
}

int host_watch::add_file(const std::string& host_path)
{
    if (fd_ < 0)
        return -1;
    return inotify_add_watch(fd_, host_path.c_str(), IN_CLOSE_WRITE | IN_DONT_FOLLOW);
}

void host_watch::remove(int wd)
{
    if (fd_ >= 0 && wd >= 0)
        inotify_rm_watch(fd_, wd);
}

void host_watch::reset()
{
    if (fd_ < 0)
        return;
    close(fd_);
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

bool host_watch::fill()
{
    got_ = 0;
    if (fd_ < 0)
        return false;
    if (drained_) {
        drained_ = false;
        return false;
    }
    ssize_t n = read(fd_, buf_, sizeof buf_);
    if (n <= 0)
        return false;
    got_ = static_cast<size_t>(n);
    // The host hands out as many reports as fit: with room left for one
    // more of the longest, none was left behind.
    drained_ = sizeof buf_ - got_ >= sizeof(inotify_event) + NAME_MAX + 1;
    return true;
}

watch_event host_watch::event_at(size_t* at)
{
    inotify_event raw;
    std::memcpy(&raw, buf_ + *at, sizeof raw);
    watch_event e;
    e.wd = raw.wd;
    e.mask = raw.mask;
    e.name = raw.len ? buf_ + *at + sizeof raw : "";
    *at += sizeof raw + raw.len;
    return e;
}

} // namespace sim
