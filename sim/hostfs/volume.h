// The host folders of the simulated PC's drives as its DOS kernel reaches
// them: folders listed and entries looked up by listing id, files opened,
// read, written, cut and closed, entries recorded, removed and renamed, and
// the host's change reports taken at each DOS call. The kernel touches host
// folders through this alone; behind it the listing cache (kept current by
// the watches, dir_cache.h) and the shared mappings of open files
// (mapped_file.h). Host only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/hostfs/dir_cache.h"
#include "sim/hostfs/mapped_file.h"

namespace sim {

// A host file open through the volume.
struct volume_file {
    int fd = -1;   // host descriptor
    dev_t dev = 0; // the host file's identity
    ino_t ino = 0;
    file_map map; // its mapping, that reads and writes within the known size go through
};

class volume {
public:
    // ---- calls and change reports
    // A DOS call begins: the host's reports are read at its first use of a folder.
    void new_call() { listings_.new_call(); }
    // Whether the next call starts the listing cache afresh (it reached its limit).
    bool starts_afresh() const { return listings_.starts_afresh(); }
    // Without watches every folder is checked by stamps (for tests, and
    // where the host gives none).
    void use_watches(bool on) { listings_.use_watches(on); }
    // Forgets every folder and kept mapping, as after a format or a diskette change.
    void forget();

    // ---- folders, by listing id (see dir_cache)
    int root(const std::string& host_dir) { return listings_.root(host_dir); }
    int id_of(const std::string& host_dir) { return listings_.id_of(host_dir); }
    int child(int dir, const std::string& name) { return listings_.child(dir, name); }
    bool alive(int dir, uint64_t epoch) { return listings_.alive(dir, epoch); }
    uint64_t epoch() const { return listings_.epoch(); }
    const std::string& path(int dir) const { return listings_.path(dir); }
    // Looks up the entry of a DOS name: false when there is none.
    bool find(int dir, const std::string& name, host_entry* out) { return listings_.find(dir, name, out); }
    // Lists a folder: the first entry after the DOS name after (from the
    // first when null) that accept takes.
    bool next(int dir, const std::string* after, const std::function<bool(const host_entry&)>& accept, host_entry* out)
    {
        return listings_.next(dir, after, accept, out);
    }
    // A folder's visible entries as the host has them now, past the cache
    // (a folder about to be removed or emptied).
    std::vector<host_entry> list_now(const std::string& host_dir) const;
    // True when the host path names an existing regular file.
    bool regular_file(const std::string& host_path) const;

    // ---- files
    // Opens the host file at host_path in host_dir with the host's open
    // flags (O_CREAT | O_TRUNC to create): false with errno set. Its stat
    // to *st.
    bool open(const std::string& host_dir, const std::string& host_path, int flags, volume_file* f, struct stat* st);
    // Reads n bytes at pos of a file whose size the kernel knows as
    // known_size: the byte count, or -1 when the host failed. A file found
    // shorter than that sets *size_now to its size. Inline: a read within
    // the mapping is a copy.
    ssize_t read(volume_file& f, uint64_t known_size, uint64_t pos, uint8_t* buf, size_t n, uint64_t* size_now)
    {
        map_copy c = f.map.copy(f.fd, known_size, pos, buf, n);
        if (c == map_copy::copied)
            return static_cast<ssize_t>(n);
        return read_by_host(f, c, pos, buf, n, size_now);
    }
    // Writes n bytes at pos: the bytes stored (fewer when the host's disk is full).
    size_t write(volume_file& f, uint64_t known_size, uint64_t pos, const uint8_t* data, size_t n);
    // Sets the file's size: false when the host refused.
    bool truncate(volume_file& f, uint64_t size);
    // The stat of a file whose entry is recorded now: false when the host
    // gave none. A file written through its mapping is dated first, as a
    // write call would have dated it.
    bool entry_stat(volume_file& f, struct stat* st);
    // Closes the file of host_path.
    void close(volume_file& f, const std::string& host_path);

    // ---- entries and their metadata (DOS attributes, date and time words)
    // An entry made or written: its stat (null: as the host has it now) and what is recorded of it.
    void record(int dir, const std::string& name, const std::string& host_name, const struct stat* st, uint8_t attr,
                uint16_t date, uint16_t time)
    {
        listings_.recorded(dir, name, host_name, st, attr, date, time);
    }
    // Makes a directory entry at host_path: false when the host refused.
    bool make_dir(int dir, const std::string& name, const std::string& host_path, uint8_t attr, uint16_t date,
                  uint16_t time);
    // Removes the file or the (empty) directory at host_path: false when the host refused.
    bool remove_file(int dir, const std::string& name, const std::string& host_name, const std::string& host_path);
    bool remove_dir(int dir, const std::string& name, const std::string& host_name, const std::string& host_path);
    // Renames an entry, perhaps into another folder, never over a host entry:
    // false when the host refused.
    bool rename(int from, const std::string& from_name, const std::string& from_host, const std::string& from_path,
                int to, const std::string& to_name, const std::string& to_path);
    // Removes everything under a drive's root (a format).
    void empty(const std::string& root);

    // ---- space
    // Bytes the host has free under a folder.
    uint64_t free_bytes(const std::string& host_dir) const;
    // Hands f each plain file's size and each directory (is_dir) of the tree
    // under root, at most limit entries.
    void walk(const std::string& root, int limit, const std::function<void(bool is_dir, uint64_t size)>& f) const;

private:
    // What the mapping did not copy (c tells why): the host reads it.
    ssize_t read_by_host(volume_file& f, map_copy c, uint64_t pos, uint8_t* buf, size_t n, uint64_t* size_now);

    dir_cache listings_; // host folders as searches and paths see them
    map_shelf closed_;   // mappings of files closed here, for their reopen
};

} // namespace sim
