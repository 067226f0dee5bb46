// Reads and writes of an open host file served from a shared mapping of it.
// The mapping is the host's page cache itself, the same pages a read or a
// write call copies from and to, so whatever any program writes to the file
// shows in it at once, and what is stored into it shows at once to every
// other program; a read or a write within the file's known size then costs a
// copy and no host call. (A write that grows the file is the host's.)
// Host only.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sim {

// The copy in progress on this thread: the mapping it reads or writes, and
// whether the guard had to stand in for a page (the guard's signal handler
// sets hit; the copy that was hit clears it). Static thread storage of
// plain fields, safe to touch from the signal handler.
struct copy_window {
    uint8_t* begin;
    uint8_t* end;
    int hit;
};
extern constinit thread_local copy_window copy_in_progress;

// What a copy from or to the mapping came to.
enum class map_copy : uint8_t {
    copied,  // the bytes are in the buffer (read) or in the file (write)
    passed,  // not served here (past the known size, or no mapping): the host reads or writes them
    shorter, // the host file is shorter than its known size: the host reads or writes them
};

// The mapping of one open file, made at its first read and widened as the
// file grows. Moves with its table entry; unmapped with it.
class file_map {
public:
    file_map() = default;
    ~file_map() { reset(); }
    file_map(file_map&& other) noexcept { take(other); }
    file_map& operator=(file_map&& other) noexcept;
    file_map(const file_map&) = delete;
    file_map& operator=(const file_map&) = delete;

    // Copies n bytes at pos of the file open as fd into buf, when they lie
    // within its first known_size bytes (the size the kernel keeps for it).
    // Inline: every read of a file passes here.
    map_copy copy(int fd, uint64_t known_size, uint64_t pos, uint8_t* buf, size_t n)
    {
        if (n == 0 || pos + n > known_size || !covers(fd, known_size))
            return map_copy::passed;
        return guarded_copy(buf, base_ + pos, n);
    }
    // Stores n bytes of data at pos of the file, when they lie within its
    // first known_size bytes and the file is open for reading and writing.
    map_copy store(int fd, uint64_t known_size, uint64_t pos, const uint8_t* data, size_t n);
    // True once after stores: the host does not date a file written through
    // a mapping, so its modification time is to be set (at the close that
    // records the entry).
    bool take_stored();
    // Drops the mapping (the next copy maps the file again).
    void reset();
    bool mapped() const { return base_ != nullptr; }

private:
    bool cover(int fd, uint64_t known_size);
    // cover, with the case of a mapping already wide enough inline.
    bool covers(int fd, uint64_t known_size)
    {
        return known_size <= length_ ? base_ != nullptr : cover(fd, known_size);
    }
    // Copies n bytes between the mapping and a buffer with the guard set.
    // Inline: it is most of a read.
    map_copy guarded_copy(uint8_t* to, const uint8_t* from, size_t n)
    {
        copy_in_progress.end = base_ + length_;
        copy_in_progress.begin = base_;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::memcpy(to, from, n);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        copy_in_progress.begin = nullptr;
        return copy_in_progress.hit == 0 ? map_copy::copied : after_hit();
    }
    // The guard stood in for a page during the copy.
    map_copy after_hit();
    void take(file_map& other);

    uint8_t* base_ = nullptr; // the mapping, or null
    size_t length_ = 0;       // bytes mapped (whole pages, may reach past the end of the file)
    bool writable_ = false;   // mapped for writing too (the file is open for reading and writing)
    bool stored_ = false;     // written through since the last take_stored
    bool refused_ = false;    // the host would not map this file: every read and write goes to the host
};

// Mappings of files closed here, kept for a reopen of the same host file
// (the engine closes and reopens a file after each growth, and mapping it
// afresh would cost more than the reads it saves). A kept mapping holds
// its file's pages, so the kernel's own deletes and renames take the
// mappings of the paths they remove, and the oldest goes when the shelf is
// full.
class map_shelf {
public:
    // Keeps the mapping of the file at host_path with that identity.
    void put(const std::string& host_path, dev_t dev, ino_t ino, file_map map);
    // The kept mapping of the file with that identity (none: an empty one).
    file_map take(dev_t dev, ino_t ino);
    // Lets go of the mapping of what was at host_path.
    void drop(const std::string& host_path);
    void clear() { kept_.clear(); }

    static constexpr size_t capacity = 8;

private:
    struct kept {
        std::string host_path; // where the file was when closed
        dev_t dev;             // its identity
        ino_t ino;
        file_map map;
    };
    std::vector<kept> kept_; // the oldest first
};

} // namespace sim
