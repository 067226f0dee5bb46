// The host folders behind the kernel: each operation is the host call and
// what the listing cache and the shared mappings keep of it.
#include "sim/hostfs/volume.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

namespace sim {

void volume::forget()
{
    // Both stores go together: a listing or a shelved mapping kept from the old medium would
    // describe files of the new one wrongly.
    listings_.clear();
    closed_.clear();
}

std::vector<host_entry> volume::list_now(const std::string& host_dir) const { return list_directory(host_dir); }

bool volume::regular_file(const std::string& host_path) const
{
    struct stat st;
    // lstat looks at a link itself, so a link to a regular file gives false, in step with open,
    // which refuses links.
    return lstat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---- files --------------------------------------------------------------------

bool volume::open(const std::string& host_dir, const std::string& host_path, int flags, volume_file* f, struct stat* st)
{
    // O_NOFOLLOW makes the open fail when the last path component is a link. The mode 0644 counts
    // only when flags hold O_CREAT.
    int fd = ::open(host_path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    *st = {};
    fstat(fd, st);
    f->fd = fd;
    f->dev = st->st_dev;
    f->ino = st->st_ino;
    // Needs the identity from the stat above: the mapping that close shelved is looked up by
    // device and inode, not by path.
    f->map = closed_.take(f->dev, f->ino);
    listings_.opened(host_dir);
    return true;
}

ssize_t volume::read_by_host(volume_file& f, map_copy c, uint64_t pos, uint8_t* buf, size_t n, uint64_t* size_now)
{
    ssize_t got = pread(f.fd, buf, n, static_cast<off_t>(pos));
    struct stat st {};
    // *size_now is set only when the mapping found the file shorter than the kernel knew;
    // otherwise the caller's value stays as it was.
    if (c == map_copy::shorter && fstat(f.fd, &st) == 0)
        *size_now = static_cast<uint64_t>(st.st_size);
    return got;
}

size_t volume::write(volume_file& f, uint64_t known_size, uint64_t pos, const uint8_t* data, size_t n)
{
    // The mapping stores all n bytes or counts as none. After none, the host writes from pos: with
    // n = 1000 and a first pwrite of 600, the next one puts 400 bytes at pos + 600.
    size_t stored = f.map.store(f.fd, known_size, pos, data, n) == map_copy::copied ? n : 0;
    while (stored < n) {
        ssize_t w = pwrite(f.fd, data + stored, n - stored, static_cast<off_t>(pos + stored));
        if (w <= 0)
            break; // the host's disk is full
        stored += static_cast<size_t>(w);
    }
    return stored;
}

bool volume::truncate(volume_file& f, uint64_t size) { return ftruncate(f.fd, static_cast<off_t>(size)) == 0; }

bool volume::entry_stat(volume_file& f, struct stat* st)
{
    if (f.map.take_stored()) {
        // The first time is the access time, left alone; the second is the modification time.
        // Setting it before the fstat lets the returned stat carry it.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        futimens(f.fd, times);
    }
    return fstat(f.fd, st) == 0;
}

void volume::close(volume_file& f, const std::string& host_path)
{
    ::close(f.fd);
    f.fd = -1;
    // A mapping stays valid after its descriptor is closed, so it can wait here for a reopen. The
    // path is what remove_file and rename later drop it by.
    closed_.put(host_path, f.dev, f.ino, std::move(f.map));
}

// ---- entries ------------------------------------------------------------------

bool volume::make_dir(int dir, const std::string& name, const std::string& host_path, uint8_t attr, uint16_t date,
                      uint16_t time)
{
    if (mkdir(host_path.c_str(), 0755) != 0)
        return false;
    struct stat st;
    // If this stat fails the directory still exists, so it is recorded with null and the call
    // succeeds.
    bool known = lstat(host_path.c_str(), &st) == 0;
    listings_.recorded(dir, name, name, known ? &st : nullptr, attr, date, time);
    return true;
}

bool volume::remove_file(int dir, const std::string& name, const std::string& host_name, const std::string& host_path)
{
    closed_.drop(host_path);
    if (unlink(host_path.c_str()) != 0)
        return false;
    listings_.removed(dir, name, host_name);
    return true;
}

bool volume::remove_dir(int dir, const std::string& name, const std::string& host_name, const std::string& host_path)
{
    // The metadata file would make rmdir fail on a folder that DOS sees as empty. The result is
    // ignored, as there may be no such file.
    unlink((host_path + "/" + meta_file_name).c_str());
    if (rmdir(host_path.c_str()) != 0)
        return false; // host files the sim does not show stay
    listings_.removed(dir, name, host_name);
    return true;
}

bool volume::rename(int from, const std::string& from_name, const std::string& from_host, const std::string& from_path,
                    int to, const std::string& to_name, const std::string& to_path)
{
    closed_.drop(from_path);
    // RENAME_NOREPLACE has the host check for an existing target and rename in one step, so no
    // entry is overwritten.
    if (renameat2(AT_FDCWD, from_path.c_str(), AT_FDCWD, to_path.c_str(), RENAME_NOREPLACE) != 0)
        return false;
    listings_.moved(from, from_name, from_host, to, to_name, to_name);
    return true;
}

void volume::empty(const std::string& root)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(root, ec))
        fs::remove_all(e.path(), ec); // removes links themselves, never what they point at
    forget();
}

// ---- space --------------------------------------------------------------------

uint64_t volume::free_bytes(const std::string& host_dir) const
{
    struct statvfs v;
    // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 give 4,096,000. A failed call
    // gives 0, which reads as a full drive.
    return statvfs(host_dir.c_str(), &v) == 0 ? static_cast<uint64_t>(v.f_bavail) * v.f_frsize : 0;
}

void volume::walk(const std::string& root, int limit, const std::function<void(bool is_dir, uint64_t size)>& f) const
{
    namespace fs = std::filesystem;
    std::error_code ec;
    int seen = 0;
    // Skipped links count towards limit too, so it bounds the steps taken, not the calls of f.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end && seen < limit;
         it.increment(ec), seen++) {
        // Tested first because is_regular_file and is_directory follow links and would count the
        // target.
        if (it->is_symlink(ec))
            continue;
        if (it->is_regular_file(ec))
            f(false, it->file_size(ec));
        else if (it->is_directory(ec))
            f(true, 0);
    }
}

} // namespace sim
