// DOS handle services over host files: create 3Ch 5Ah 5Bh, open 3Dh, close
// 3Eh, read 3Fh, write 40h, seek 42h, device information and input status
// 4400h 4406h, duplicate 45h 46h, date and time 57h, commit 68h.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "sim/kernel/internal.h"
#include "sim/kernel/write_log.h"

namespace sim {

static uint16_t current_psp(pc& p) { return p.current ? p.current->psp : 0; }

static int16_t host_error(int e) { return e == ENOENT ? dos_err_file_not_found : dos_err_access_denied; }

// Character devices that every directory holds.
static bool device_name(const std::string& name, file_kind* kind)
{
    std::string base = name.substr(0, name.find('.'));
    if (base == "NUL")
        *kind = file_kind::nul;
    else if (base == "CON")
        *kind = file_kind::console;
    else
        return false;
    return true;
}

// Fills an entry of the system file table for a disk file opened at loc;
// st is the open file's stat.
static int disk_file(pc& p, const dos_location& loc, volume_file& file, const struct stat& st, uint8_t access,
                     uint8_t share, const host_entry& e)
{
    int f = new_open_file(p);
    open_file& o = p.dos.files[f];
    o.file = std::move(file);
    o.host_path = loc.host_path;
    o.host_dir = loc.host_dir;
    o.host_name = loc.host_path.substr(loc.host_dir.size() + 1);
    o.name = loc.name;
    share_size(p, o, static_cast<uint64_t>(st.st_size));
    o.dos_path = loc.dos_path;
    o.drive = loc.drive;
    o.access = access;
    o.share = share;
    o.owner_psp = current_psp(p);
    o.attr = e.attr;
    o.date = e.date;
    o.time = e.time;
    return f;
}

static int16_t open_device(pc& p, file_kind kind, uint8_t access, uint16_t* handle)
{
    int f = new_open_file(p);
    p.dos.files[f].kind = kind;
    p.dos.files[f].access = access;
    return attach_handle(p, f, handle);
}

// ---- create -----------------------------------------------------------------

// What refuses a create at loc before anything is written: 0 or a DOS error.
static int16_t create_refusal(pc& p, const dos_location& loc, uint8_t attr, bool must_be_new)
{
    if (loc.name.empty() || has_wildcards(loc.name))
        return dos_err_path_not_found;
    if (loc.exists && must_be_new)
        return dos_err_file_exists;
    if (attr & (attr_volume | attr_directory))
        return dos_err_access_denied;
    if (loc.exists && (loc.entry.is_dir || (loc.entry.attr & attr_read_only)))
        return dos_err_access_denied;
    if (int16_t err = drive_writable(p, loc.drive))
        return err;
    if (loc.exists)
        return check_sharing(p, loc.dos_path, open_read_write, 0, loc.entry.attr);
    return 0;
}

// Creates (or truncates) the file at loc and gives it a handle.
static int16_t create_at(pc& p, const dos_location& loc, uint8_t attr, bool must_be_new, uint16_t* handle)
{
    if (!handle_free(p))
        return dos_err_too_many_open;
    file_kind kind;
    if (device_name(loc.name, &kind))
        return open_device(p, kind, open_read_write, handle);
    if (int16_t err = create_refusal(p, loc, attr, must_be_new))
        return err;
    volume_file file;
    struct stat st {};
    if (!p.dos.volume.open(loc.host_dir, loc.host_path, O_RDWR | O_CREAT | O_TRUNC, &file, &st))
        return host_error(errno);
    log_create(p, loc.dos_path);
    account_size(p, loc.drive, loc.exists ? loc.entry.size : 0, 0);
    host_entry e;
    e.attr = static_cast<uint8_t>((attr & (attr_read_only | attr_hidden | attr_system)) | attr_archive);
    dos_now_words(p, &e.date, &e.time);
    int f = disk_file(p, loc, file, st, open_read_write, 0, e);
    const open_file& o = p.dos.files[f];
    p.dos.volume.record(loc.dir, o.name, o.host_name, &st, e.attr, e.date, e.time);
    return attach_handle(p, f, handle);
}

static int16_t create_named(pc& p, const std::string& name, uint8_t attr, bool must_be_new, uint16_t* handle)
{
    dos_location loc;
    if (int16_t err = locate(p, name, false, &loc))
        return err;
    return create_at(p, loc, attr, must_be_new, handle);
}

static void create(pc& p, regs& r, bool must_be_new) // 3Ch, 5Bh
{
    uint16_t handle = 0;
    int16_t err = create_named(p, p.peek_text({r.dx, r.ds}, 128), static_cast<uint8_t>(r.cx), must_be_new, &handle);
    if (err)
        return dos_fail(r, err);
    r.ax = handle;
    dos_ok(r);
}

// A temporary name: eight letters from a serial and the clock.
static std::string temp_name(pc& p)
{
    uint32_t x = (p.dos.temp_serial++ * 2654435761u) ^ p.bios_ticks();
    std::string n;
    for (int i = 0; i < 8; i++) {
        n.push_back(static_cast<char>('A' + x % 26));
        x = x / 26 + (x % 7) * 0x01000193u;
    }
    return n;
}

// 5Ah: DS:DX a directory ending in "\" with 13 bytes of room; the name made
// is appended to it.
static void create_temp(pc& p, regs& r)
{
    far_ptr at{r.dx, r.ds};
    std::string dir = p.peek_text(at, 128);
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':')
        dir += "\\";
    if (!handle_free(p))
        return dos_fail(r, dos_err_too_many_open);
    for (int attempt = 0; attempt < 1000; attempt++) {
        std::string path = dir + temp_name(p);
        uint16_t handle = 0;
        int16_t err = create_named(p, path, static_cast<uint8_t>(r.cx), true, &handle);
        if (err == dos_err_file_exists)
            continue;
        if (err)
            return dos_fail(r, err);
        p.poke_text(at, path);
        r.ax = handle;
        return dos_ok(r);
    }
    dos_fail(r, dos_err_access_denied);
}

// ---- open and close -----------------------------------------------------------

static int16_t open_named(pc& p, const std::string& name, uint8_t mode, uint16_t* handle)
{
    uint8_t access = mode & 0x07, share = (mode >> 4) & 0x07;
    if (access > open_read_write || share > (share_deny_none >> 4))
        return dos_err_invalid_access;
    if (!handle_free(p))
        return dos_err_too_many_open;
    dos_location loc;
    if (int16_t err = locate(p, name, false, &loc))
        return err;
    file_kind kind;
    if (device_name(loc.name, &kind))
        return open_device(p, kind, access, handle);
    if (!loc.exists)
        return dos_err_file_not_found;
    if (loc.entry.is_dir || (access != open_read && (loc.entry.attr & attr_read_only)))
        return dos_err_access_denied;
    if (int16_t err = check_sharing(p, loc.dos_path, access, share, loc.entry.attr))
        return err;
    int flags = access == open_read ? O_RDONLY : access == open_write ? O_WRONLY : O_RDWR;
    volume_file file;
    struct stat st {};
    if (!p.dos.volume.open(loc.host_dir, loc.host_path, flags, &file, &st))
        return host_error(errno);
    int f = disk_file(p, loc, file, st, access, share, loc.entry);
    p.dos.files[f].no_inherit = (mode & 0x80) != 0;
    return attach_handle(p, f, handle);
}

static void open_file_service(pc& p, regs& r) // 3Dh
{
    uint16_t handle = 0;
    int16_t err = open_named(p, p.peek_text({r.dx, r.ds}, 128), reg_lo(r.ax), &handle);
    if (err)
        return dos_fail(r, err);
    r.ax = handle;
    dos_ok(r);
}

static void close_file(pc& p, regs& r) // 3Eh
{
    if (int16_t err = close_handle(p, r.bx))
        return dos_fail(r, err);
    dos_ok(r);
}

// ---- read and write -----------------------------------------------------------

// Program memory at a far address, n bytes, clipped to the end of memory.
static uint8_t* memory_at(pc& p, far_ptr at, uint16_t* n)
{
    uint32_t lin = pc::linear(at);
    *n = static_cast<uint16_t>(std::min<uint32_t>(*n, memory_size - lin));
    return p.mem() + lin;
}

// Handle 0 reads the keyboard a line at a time, as the console device does.
static uint16_t read_console(pc& p, uint8_t* buf, uint16_t n)
{
    std::string& line = p.dos.console_line;
    while (line.empty()) {
        for (;;) {
            char c = static_cast<char>(reg_lo(p.wait_key()));
            if (c == '\r')
                break;
            if (c == '\b') {
                if (!line.empty()) {
                    line.pop_back();
                    console_echo(p, "\b \b", 3);
                }
                continue;
            }
            line.push_back(c);
            console_echo(p, &c, 1);
        }
        line += "\r\n";
        console_echo(p, "\r\n", 2);
    }
    uint16_t got = static_cast<uint16_t>(std::min<size_t>(n, line.size()));
    std::copy(line.begin(), line.begin() + got, buf);
    line.erase(0, got);
    return got;
}

// A key file reads as the bytes it holds, up to its end; its keys come
// when they are first read, and stay for a seek back.
uint16_t read_key_file(pc& p, open_file& f, uint8_t* buf, uint16_t n)
{
    std::string& bytes = p.dos.key_file_bytes;
    uint16_t got = 0;
    while (got < n) {
        while (f.position >= bytes.size() && p.key_coming())
            bytes.push_back(static_cast<char>(reg_lo(p.wait_key())));
        if (f.position >= bytes.size())
            break;
        buf[got++] = static_cast<uint8_t>(bytes[f.position++]);
    }
    return got;
}

static bool key_file_ready(pc& p, const open_file& f)
{
    return f.position < p.dos.key_file_bytes.size() || p.key_coming();
}

// Reads n bytes at the file pointer; a file found shorter than its known
// size has that size in every entry. The byte count, or -1 when the host
// failed.
static ssize_t read_host_file(pc& p, open_file& f, uint8_t* buf, uint16_t n)
{
    uint64_t size = f.size;
    ssize_t got = p.dos.volume.read(f.file, f.size, f.position, buf, n, &size);
    if (size != f.size)
        share_size(p, f, size);
    return got;
}

static void read_file(pc& p, regs& r) // 3Fh
{
    open_file* f = file_of(p, r.bx);
    if (f == nullptr)
        return dos_fail(r, dos_err_invalid_handle);
    uint16_t n = r.cx;
    uint8_t* buf = memory_at(p, {r.dx, r.ds}, &n);
    if (f->kind == file_kind::console) {
        r.ax = read_console(p, buf, n);
        return dos_ok(r);
    }
    if (f->kind == file_kind::key_file) {
        r.ax = read_key_file(p, *f, buf, n);
        return dos_ok(r);
    }
    if (f->kind != file_kind::disk) {
        r.ax = 0;
        return dos_ok(r);
    }
    if (f->access == open_write)
        return dos_fail(r, dos_err_access_denied);
    if (int16_t err = ready_for_transfer(p, f->drive, false))
        return dos_fail(r, err);
    ssize_t got = read_host_file(p, *f, buf, n);
    if (got < 0)
        return dos_fail(r, dos_err_read_fault);
    f->position += static_cast<uint32_t>(got);
    r.ax = static_cast<uint16_t>(got);
    dos_ok(r);
}

// A write of no bytes sets the file's size to the position.
static int16_t resize_at_position(pc& p, open_file& f)
{
    uint64_t size = f.size;
    if (f.position > size && f.position > size_limit(p, f.drive, size))
        return 0; // the disk cannot hold the extension: the size stays
    if (!p.dos.volume.truncate(f.file, f.position))
        return 0;
    log_truncate(p, f.dos_path, f.position);
    account_size(p, f.drive, size, f.position);
    share_size(p, f, f.position);
    f.written = true;
    return 0;
}

// Stores what fits of n bytes at the position; returns the bytes stored.
static uint16_t store_bytes(pc& p, open_file& f, const uint8_t* data, uint16_t n)
{
    uint64_t size = f.size;
    uint64_t limit = size_limit(p, f.drive, size);
    uint64_t room = limit > f.position ? limit - f.position : 0;
    n = static_cast<uint16_t>(std::min<uint64_t>(n, room));
    if (p.pending_short_write >= 0)
        n = static_cast<uint16_t>(std::min<int32_t>(n, p.pending_short_write));
    uint16_t stored = static_cast<uint16_t>(p.dos.volume.write(f.file, f.size, f.position, data, n));
    if (stored > 0) {
        log_write(p, f.dos_path, f.position, data, stored);
        uint64_t grown = std::max<uint64_t>(size, f.position + stored);
        account_size(p, f.drive, size, grown);
        if (grown != size)
            share_size(p, f, grown);
        f.position += stored;
        f.written = true;
        f.stamped = false;
    }
    return stored;
}

static void write_device(pc& p, const open_file& f, const uint8_t* data, uint16_t n)
{
    if (f.kind == file_kind::console)
        console_write(p, reinterpret_cast<const char*>(data), n);
}

static void write_file(pc& p, regs& r) // 40h
{
    open_file* f = file_of(p, r.bx);
    if (f == nullptr)
        return dos_fail(r, dos_err_invalid_handle);
    uint16_t n = r.cx;
    const uint8_t* data = memory_at(p, {r.dx, r.ds}, &n);
    if (f->kind != file_kind::disk) {
        if (p.pending_short_write >= 0)
            n = static_cast<uint16_t>(std::min<int32_t>(n, p.pending_short_write));
        write_device(p, *f, data, n);
        r.ax = n;
        return dos_ok(r);
    }
    if (f->access == open_read)
        return dos_fail(r, dos_err_access_denied);
    if (int16_t err = ready_for_transfer(p, f->drive, true))
        return dos_fail(r, err);
    if (r.cx == 0) {
        resize_at_position(p, *f);
        r.ax = 0;
        return dos_ok(r);
    }
    r.ax = store_bytes(p, *f, data, n);
    dos_ok(r);
}

// ---- position, duplicates, date and time, commit ----------------------------------

static void seek_file(pc& p, regs& r) // 42h
{
    open_file* f = file_of(p, r.bx);
    if (f == nullptr)
        return dos_fail(r, dos_err_invalid_handle);
    int32_t offset = static_cast<int32_t>((static_cast<uint32_t>(r.cx) << 16) | r.dx);
    uint8_t origin = reg_lo(r.ax);
    if (origin > seek_end)
        return dos_fail(r, dos_err_invalid_function);
    uint32_t base = origin == seek_set ? 0 : origin == seek_cur ? f->position : 0;
    if (origin == seek_end && f->kind == file_kind::disk)
        base = static_cast<uint32_t>(f->size);
    if (origin == seek_end && f->kind == file_kind::key_file)
        base = static_cast<uint32_t>(p.dos.key_file_bytes.size()); // the end known so far
    if (f->kind == file_kind::disk || f->kind == file_kind::key_file)
        f->position = base + static_cast<uint32_t>(offset); // before the start wraps, as DOS lets it
    r.ax = static_cast<uint16_t>(f->position & 0xFFFF);
    r.dx = static_cast<uint16_t>(f->position >> 16);
    dos_ok(r);
}

static void duplicate(pc& p, regs& r) // 45h
{
    std::vector<uint8_t>& t = handle_table(p);
    if (file_of(p, r.bx) == nullptr)
        return dos_fail(r, dos_err_invalid_handle);
    int f = t[r.bx];
    p.dos.files[f].refs++;
    uint16_t handle = 0;
    if (int16_t err = attach_handle(p, f, &handle))
        return dos_fail(r, err);
    r.ax = handle;
    dos_ok(r);
}

static void force_duplicate(pc& p, regs& r) // 46h
{
    std::vector<uint8_t>& t = handle_table(p);
    if (file_of(p, r.bx) == nullptr || r.cx >= t.size())
        return dos_fail(r, dos_err_invalid_handle);
    if (r.cx == r.bx)
        return dos_ok(r);
    if (file_of(p, r.cx))
        close_handle(p, r.cx);
    t[r.cx] = t[r.bx];
    handles_changed(p);
    p.dos.files[t[r.bx]].refs++;
    dos_ok(r);
}

static void file_time(pc& p, regs& r) // 57h
{
    open_file* f = file_of(p, r.bx);
    if (f == nullptr)
        return dos_fail(r, dos_err_invalid_handle);
    uint8_t sub = reg_lo(r.ax);
    if (sub == 0x00) {
        if (f->kind != file_kind::disk)
            dos_now_words(p, &f->date, &f->time);
        r.cx = f->time;
        r.dx = f->date;
        return dos_ok(r);
    }
    if (sub != 0x01)
        return dos_fail(r, dos_err_invalid_function);
    if (f->kind == file_kind::disk) {
        if (int16_t err = drive_writable(p, f->drive))
            return dos_fail(r, err);
        f->time = r.cx;
        f->date = r.dx;
        f->stamped = true;
    }
    dos_ok(r);
}

static void commit(pc& p, regs& r) // 68h
{
    open_file* f = file_of(p, r.bx);
    if (f == nullptr)
        return dos_fail(r, dos_err_invalid_handle);
    update_entry(p, *f);
    dos_ok(r);
}

int16_t write_new_file(pc& p, const std::string& name, const std::string& content, uint8_t attr)
{
    uint16_t handle = 0;
    if (int16_t err = create_named(p, name, attr, false, &handle))
        return err;
    open_file* f = file_of(p, handle);
    uint16_t n = static_cast<uint16_t>(std::min<size_t>(content.size(), 0xFFFF));
    uint16_t stored = store_bytes(p, *f, reinterpret_cast<const uint8_t*>(content.data()), n);
    close_handle(p, handle);
    return stored == n ? 0 : dos_err_disk_full;
}

// Device information words of 4400h: bit 7 a device (then bit 0 standard
// input, bit 1 standard output, bit 2 NUL, bit 4 fast console output,
// bit 6 not at end of input); for a disk file bits 0-5 the drive (0 = A)
// and bit 6 not written since it was opened.
constexpr uint16_t info_console = 0x80D3;
constexpr uint16_t info_nul = 0x8084;
constexpr uint16_t info_aux = 0x80C0;
constexpr uint16_t info_not_written = 0x0040;

static uint16_t device_info(const open_file& f)
{
    switch (f.kind) {
    case file_kind::console:
        return info_console;
    case file_kind::nul:
        return info_nul;
    case file_kind::aux:
        return info_aux;
    case file_kind::key_file: // a file, never written
    case file_kind::disk:
        break;
    }
    return static_cast<uint16_t>((f.drive & 0x3F) | (f.written ? 0 : info_not_written));
}

// Input status, AL = FFh or 00h: a disk file is ready until its end, the
// console while a key waits, NUL and the auxiliary device never.
static bool input_ready(pc& p, const open_file& f)
{
    switch (f.kind) {
    case file_kind::console:
        return !p.dos.console_line.empty() || p.key_waiting();
    case file_kind::key_file:
        return key_file_ready(p, f);
    case file_kind::disk:
        return f.position < f.size;
    case file_kind::nul:
    case file_kind::aux:
        break;
    }
    return false;
}

// 44h: 00h device information (DX), 06h input status (AL); other
// functions are not provided.
static void ioctl(pc& p, regs& r)
{
    uint8_t function = reg_lo(r.ax);
    if (function != 0x00 && function != 0x06)
        return dos_fail(r, dos_err_invalid_function);
    open_file* f = file_of(p, r.bx);
    if (f == nullptr)
        return dos_fail(r, dos_err_invalid_handle);
    if (function == 0x00)
        r.dx = device_info(*f);
    else
        set_lo(&r.ax, input_ready(p, *f) ? 0xFF : 0x00);
    dos_ok(r);
}

void install_file_services(pc& p)
{
    p.dos_service[0x3C] = [&p](regs& r) { create(p, r, false); };
    p.dos_service[0x5B] = [&p](regs& r) { create(p, r, true); };
    p.dos_service[0x5A] = [&p](regs& r) { create_temp(p, r); };
    p.dos_service[0x3D] = [&p](regs& r) { open_file_service(p, r); };
    p.dos_service[0x3E] = [&p](regs& r) { close_file(p, r); };
    p.dos_service[0x3F] = [&p](regs& r) { read_file(p, r); };
    p.dos_service[0x40] = [&p](regs& r) { write_file(p, r); };
    p.dos_service[0x42] = [&p](regs& r) { seek_file(p, r); };
    p.dos_service[0x44] = [&p](regs& r) { ioctl(p, r); };
    p.dos_service[0x45] = [&p](regs& r) { duplicate(p, r); };
    p.dos_service[0x46] = [&p](regs& r) { force_duplicate(p, r); };
    p.dos_service[0x57] = [&p](regs& r) { file_time(p, r); };
    p.dos_service[0x68] = [&p](regs& r) { commit(p, r); };
    install_name_services(p);
    install_fcb_services(p);
}

} // namespace sim
