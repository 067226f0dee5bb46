// Per-process handle tables over the system file table: standard handles,
// inheritance by child processes, closing at process end (a resident
// process keeps its files), directory entry updates at close, sharing modes.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "sim/kernel/internal.h"
#include "sim/machine/process.h"

namespace sim {

static uint16_t current_psp(pc& p) { return p.current ? p.current->psp : 0; }

static size_t table_size(pc& p) { return static_cast<size_t>(std::clamp(p.machine.files, 5, 254)); }

int new_open_file(pc& p)
{
    auto& files = p.dos.files;
    for (size_t i = 0; i < files.size(); i++)
        if (files[i].refs == 0) {
            files[i] = open_file{};
            files[i].refs = 1;
            return static_cast<int>(i);
        }
    files.push_back(open_file{});
    handles_changed(p); // the table may have moved
    files.back().refs = 1;
    return static_cast<int>(files.size() - 1);
}

static int device_file(pc& p, file_kind kind, uint8_t access)
{
    int f = new_open_file(p);
    p.dos.files[f].kind = kind;
    p.dos.files[f].access = access;
    p.dos.files[f].share = share_deny_none >> 4;
    return f;
}

// Standard handles of a process without a parent: 0-2 the console (one
// entry; handle 0 the key file of its own when input is redirected), 3 the
// auxiliary device, 4 the printer (both discard output).
static std::vector<uint8_t> standard_table(pc& p)
{
    std::vector<uint8_t> t(table_size(p), no_handle);
    int con = device_file(p, file_kind::console, open_read_write);
    p.dos.files[con].refs = 3;
    t[0] = t[1] = t[2] = static_cast<uint8_t>(con);
    if (p.input_redirected) {
        p.dos.files[con].refs = 2;
        t[0] = static_cast<uint8_t>(device_file(p, file_kind::key_file, open_read));
    }
    t[3] = static_cast<uint8_t>(device_file(p, file_kind::aux, open_read_write));
    t[4] = static_cast<uint8_t>(device_file(p, file_kind::aux, open_write));
    return t;
}

// A child's table: the parent's handles, except those opened not to be inherited.
static std::vector<uint8_t> inherited_table(pc& p, const std::vector<uint8_t>& parent)
{
    std::vector<uint8_t> t(table_size(p), no_handle);
    for (size_t h = 0; h < std::min(t.size(), parent.size()); h++) {
        if (parent[h] == no_handle || p.dos.files[parent[h]].no_inherit)
            continue;
        t[h] = parent[h];
        p.dos.files[parent[h]].refs++;
    }
    return t;
}

std::vector<uint8_t>& look_up_handle_table(pc& p, uint16_t psp)
{
    auto it = p.dos.handles.find(psp);
    if (it == p.dos.handles.end()) {
        it = p.dos.handles.emplace(psp, standard_table(p)).first;
        handles_changed(p);
    }
    p.dos.last_handles_psp = psp;
    p.dos.last_handles = &it->second;
    return it->second;
}

bool handle_free(pc& p)
{
    std::vector<uint8_t>& t = handle_table(p);
    return std::find(t.begin(), t.end(), no_handle) != t.end();
}

static bool entry_due(const open_file& f) { return f.kind == file_kind::disk && (f.written || f.stamped); }

// Records the entry of a file written or stamped since the last record; st
// its stat now (null when the host gave none).
static void stamp_entry(pc& p, open_file& f, const struct stat* st)
{
    if (!f.stamped)
        dos_now_words(p, &f.date, &f.time);
    if (f.written)
        f.attr |= attr_archive;
    sim::volume& v = p.dos.volume;
    v.record(v.id_of(f.host_dir), f.name, f.host_name, st, f.attr, f.date, f.time);
    f.written = f.stamped = false;
}

// The last handle of an entry closed: the host file is closed first, so
// that the host's report of the close comes with the entry's record.
static void release_open_file(pc& p, int f)
{
    open_file& o = p.dos.files[f];
    if (--o.refs > 0)
        return;
    if (o.kind == file_kind::disk) {
        struct stat st {};
        bool due = entry_due(o), known = due && p.dos.volume.entry_stat(o.file, &st);
        p.dos.volume.close(o.file, o.host_path);
        if (due)
            stamp_entry(p, o, known ? &st : nullptr);
    }
    o = open_file{};
}

void share_size(pc& p, open_file& f, uint64_t size)
{
    f.size = size;
    for (open_file& o : p.dos.files)
        if (o.refs > 0 && o.kind == file_kind::disk && o.file.ino == f.file.ino && o.file.dev == f.file.dev)
            o.size = size;
}

int16_t attach_handle(pc& p, int f, uint16_t* handle)
{
    std::vector<uint8_t>& t = handle_table(p);
    auto slot = std::find(t.begin(), t.end(), no_handle);
    if (slot == t.end() || f >= no_handle) {
        release_open_file(p, f);
        return dos_err_too_many_open;
    }
    *slot = static_cast<uint8_t>(f);
    handles_changed(p);
    *handle = static_cast<uint16_t>(slot - t.begin());
    return 0;
}

int16_t close_handle(pc& p, uint16_t handle)
{
    std::vector<uint8_t>& t = handle_table(p);
    if (handle >= t.size() || t[handle] == no_handle)
        return dos_err_invalid_handle;
    int f = t[handle];
    t[handle] = no_handle;
    handles_changed(p);
    release_open_file(p, f);
    return 0;
}

void update_entry(pc& p, open_file& f)
{
    if (!entry_due(f))
        return;
    struct stat st {};
    stamp_entry(p, f, p.dos.volume.entry_stat(f.file, &st) ? &st : nullptr);
}

// ---- sharing --------------------------------------------------------------

// Compatibility mode on a read-only file read only acts as deny-write.
static uint8_t effective_share(uint8_t share, uint8_t access, uint8_t attr)
{
    if (share == 0 && access == open_read && (attr & attr_read_only))
        return share_deny_write >> 4;
    return share;
}

// True when a sharing mode lets another open have this access.
static bool permits(uint8_t share, uint8_t access)
{
    bool reads = access != open_write, writes = access != open_read;
    switch (share) {
    case share_deny_all >> 4:
        return false;
    case share_deny_write >> 4:
        return !writes;
    case share_deny_read >> 4:
        return !reads;
    default:
        return true; // deny none
    }
}

int16_t check_sharing(pc& p, const std::string& dos_path, uint8_t access, uint8_t share, uint8_t attr)
{
    uint8_t mine = effective_share(share, access, attr);
    for (const open_file& o : p.dos.files) {
        if (o.refs == 0 || o.kind != file_kind::disk || o.dos_path != dos_path)
            continue;
        uint8_t theirs = effective_share(o.share, o.access, o.attr);
        bool ok;
        if (mine == 0 && theirs == 0)
            ok = o.owner_psp == current_psp(p); // compatibility mode: one process only
        else if (mine == 0 || theirs == 0)
            ok = false;
        else
            ok = permits(theirs, access) && permits(mine, o.access);
        if (!ok)
            return dos_err_sharing;
    }
    return 0;
}

bool file_is_open(pc& p, const std::string& dos_path)
{
    for (const open_file& o : p.dos.files)
        if (o.refs > 0 && o.kind == file_kind::disk && o.dos_path == dos_path)
            return true;
    return false;
}

// ---- processes ------------------------------------------------------------

void redirect_input_to_keys(pc& p)
{
    p.input_redirected = true;
    if (p.current == nullptr)
        return;
    std::vector<uint8_t>& t = handle_table(p);
    if (t[0] != no_handle && p.dos.files[t[0]].kind == file_kind::key_file)
        return;
    if (t[0] != no_handle)
        p.dos.files[t[0]].refs--;
    t[0] = static_cast<uint8_t>(device_file(p, file_kind::key_file, open_read));
    handles_changed(p);
}

void dos_process_started(pc& p, process& proc)
{
    auto parent = proc.parent ? p.dos.handles.find(proc.parent->psp) : p.dos.handles.end();
    std::vector<uint8_t> t = parent != p.dos.handles.end() ? inherited_table(p, parent->second) : standard_table(p);
    p.dos.handles[proc.psp] = t;
    handles_changed(p);
}

void dos_process_ended(pc& p, process& proc)
{
    if (proc.resident)
        return; // a resident program keeps its files
    auto it = p.dos.handles.find(proc.psp);
    if (it == p.dos.handles.end())
        return;
    std::vector<uint8_t> t = it->second;
    p.dos.handles.erase(it);
    p.dos.last_handles = nullptr;
    handles_changed(p);
    for (uint8_t f : t)
        if (f != no_handle)
            release_open_file(p, f);
}

} // namespace sim
