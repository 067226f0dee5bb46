// Reads and writes through a shared mapping of an open host file, with a
// guard for the cases a mapping answers differently from a read or write
// call: a file cut shorter by another program while it is open here, and a
// page the host cannot give room for (a hole in a file on a full disk).
// Touching such a page raises SIGBUS; the guard puts a page of zeros there,
// lets the copy finish, and the host then reads or writes the bytes instead,
// which gives the short count, the grown file or the full disk DOS expects.
// One case stays different, as the host cannot tell it without a call: past
// the new end of a cut file but inside its last page, reads give zeros
// rather than nothing, and writes (that touch no later page) do not reach
// the file, where a write call would have grown it again. Only a file cut
// shorter from outside this PC (another workstation, a person) while open
// here meets it: within one PC the kernel tells every entry of a file the
// size it cut it to.
#include "sim/hostfs/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace sim {

constinit thread_local copy_window copy_in_progress{};

namespace {

uintptr_t page_size = 4096;
struct sigaction previous_bus {};

void on_bus(int signal, siginfo_t* info, void*)
{
    auto* at = static_cast<uint8_t*>(info->si_addr);
    copy_window& window = copy_in_progress;
    if (info->si_code > 0 && window.begin != nullptr && at >= window.begin && at < window.end) {
        void* page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(at) & ~(page_size - 1));
        if (mmap(page, page_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED) {
            window.hit = 1;
            return; // the copy goes on over zeros, and is thrown away
        }
    }
    // Not a copy's fault: the action there was before this handler takes it.
    sigaction(signal, &previous_bus, nullptr);
    if (info->si_code <= 0)
        raise(signal); // sent, not a fault: returning would not repeat it
}

bool install_guard()
{
    long size = sysconf(_SC_PAGESIZE);
    if (size > 0)
        page_size = static_cast<uintptr_t>(size);
    struct sigaction action {};
    action.sa_sigaction = on_bus;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &previous_bus) == 0;
}

constexpr uint64_t least_window = 64 * 1024; // smaller files are mapped this wide

} // namespace

file_map& file_map::operator=(file_map&& other) noexcept
{
    if (this != &other) {
        reset();
        take(other);
    }
    return *this;
}

void file_map::take(file_map& other)
{
    base_ = other.base_;
    length_ = other.length_;
    writable_ = other.writable_;
    stored_ = other.stored_;
    refused_ = other.refused_;
    other.base_ = nullptr;
    other.length_ = 0;
    other.writable_ = other.stored_ = other.refused_ = false;
}

void file_map::reset()
{
    if (base_ != nullptr)
        munmap(base_, length_);
    base_ = nullptr;
    length_ = 0;
}

// Maps the file so that its first known_size bytes are covered, twice as
// wide as needed so that a growing file is mapped again only now and then.
// False when the host refuses (that file is then always read by the host).
bool file_map::cover(int fd, uint64_t known_size)
{
    if (known_size <= length_)
        return base_ != nullptr;
    static const bool guarded = install_guard();
    if (refused_ || !guarded)
        return false;
    uint64_t wanted = std::max(known_size * 2, least_window);
    wanted = (wanted + page_size - 1) & ~static_cast<uint64_t>(page_size - 1);
    reset();
    int flags = fcntl(fd, F_GETFL);
    bool both = flags >= 0 && (flags & O_ACCMODE) == O_RDWR;
    void* m = both ? mmap(nullptr, static_cast<size_t>(wanted), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    writable_ = m != MAP_FAILED;
    if (m == MAP_FAILED)
        m = mmap(nullptr, static_cast<size_t>(wanted), PROT_READ, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
        refused_ = true;
        return false;
    }
    base_ = static_cast<uint8_t*>(m);
    length_ = static_cast<size_t>(wanted);
    return true;
}

map_copy file_map::after_hit()
{
    copy_in_progress.hit = 0;
    reset(); // pages of zeros stand in it now
    return map_copy::shorter;
}

map_copy file_map::store(int fd, uint64_t known_size, uint64_t pos, const uint8_t* data, size_t n)
{
    if (n == 0 || pos + n > known_size || !covers(fd, known_size) || !writable_)
        return map_copy::passed;
    stored_ = true; // also when the guard stepped in: some bytes may have reached the file
    return guarded_copy(base_ + pos, data, n);
}

bool file_map::take_stored()
{
    bool was = stored_;
    stored_ = false;
    return was;
}

void map_shelf::put(const std::string& host_path, dev_t dev, ino_t ino, file_map map)
{
    if (!map.mapped())
        return;
    take(dev, ino); // a second entry of the same file replaces the first
    if (kept_.size() == capacity)
        kept_.erase(kept_.begin());
    kept_.push_back(kept{host_path, dev, ino, std::move(map)});
}

file_map map_shelf::take(dev_t dev, ino_t ino)
{
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (it->dev == dev && it->ino == ino) {
            file_map map = std::move(it->map);
            kept_.erase(it);
            return map;
        }
    return file_map{};
}

void map_shelf::drop(const std::string& host_path)
{
    kept_.erase(std::remove_if(kept_.begin(), kept_.end(), [&](const kept& k) { return k.host_path == host_path; }),
                kept_.end());
}

} // namespace sim
