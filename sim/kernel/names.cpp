// DOS name services: delete 41h, attributes 4300h/4301h, rename 56h (which
// also moves a file to another directory of the same drive).
#include "sim/kernel/internal.h"
#include "sim/kernel/write_log.h"

namespace sim {

// Locates an existing entry named by DS:DX-style text: 0, 2 or a path error.
static int16_t locate_existing(pc& p, const std::string& name, dos_location* loc)
{
    if (int16_t err = locate(p, name, true, loc))
        return err;
    if (!loc->name.empty() && (has_wildcards(loc->name) || !loc->exists))
        return dos_err_file_not_found;
    return 0;
}

int16_t delete_file(pc& p, const std::string& name)
{
    dos_location loc;
    if (int16_t err = locate_existing(p, name, &loc))
        return err;
    if (loc.name.empty() || loc.entry.is_dir || (loc.entry.attr & attr_read_only))
        return dos_err_access_denied;
    if (int16_t err = drive_writable(p, loc.drive))
        return err;
    if (file_is_open(p, loc.dos_path))
        return dos_err_access_denied; // an open file stays, as with file sharing loaded
    if (!p.dos.volume.remove_file(loc.dir, loc.name, loc.entry.host_name, loc.host_path))
        return dos_err_access_denied;
    log_delete(p, loc.dos_path);
    account_size(p, loc.drive, loc.entry.size, 0);
    return 0;
}

// 4301h: read-only, hidden, system and archive can be set; the directory bit
// only stays what it is, the label bit never.
static int16_t set_attributes(pc& p, const dos_location& loc, uint16_t cx)
{
    if (loc.name.empty() || (cx & attr_volume) || ((cx & attr_directory) && !loc.entry.is_dir))
        return dos_err_access_denied;
    if (int16_t err = drive_writable(p, loc.drive))
        return err;
    uint8_t attr = static_cast<uint8_t>(cx & (attr_read_only | attr_hidden | attr_system | attr_archive));
    if (loc.entry.is_dir)
        attr |= attr_directory;
    p.dos.volume.record(loc.dir, loc.name, loc.entry.host_name, nullptr, attr, loc.entry.date, loc.entry.time);
    for (open_file& f : p.dos.files)
        if (f.refs > 0 && f.kind == file_kind::disk && f.dos_path == loc.dos_path)
            f.attr = attr;
    return 0;
}

static void attributes(pc& p, regs& r) // 43h
{
    uint8_t sub = reg_lo(r.ax);
    if (sub > 1)
        return dos_fail(r, dos_err_invalid_function);
    dos_location loc;
    if (int16_t err = locate_existing(p, p.peek_text({r.dx, r.ds}, 128), &loc))
        return dos_fail(r, err);
    if (sub == 0) {
        r.cx = loc.entry.attr; // the root answers as a directory
        return dos_ok(r);
    }
    if (int16_t err = set_attributes(p, loc, r.cx))
        return dos_fail(r, err);
    dos_ok(r);
}

// What refuses a rename before anything changes: 0 or a DOS error.
static int16_t rename_refusal(pc& p, const dos_location& from, const dos_location& to)
{
    if (from.drive != to.drive)
        return dos_err_not_same_device;
    if (from.name.empty() || to.name.empty() || has_wildcards(to.name) || to.exists)
        return dos_err_access_denied;
    if (from.entry.is_dir && from.dos_dir != to.dos_dir)
        return dos_err_access_denied; // a directory is renamed in place, never moved
    if (int16_t err = drive_writable(p, from.drive))
        return err;
    if (file_is_open(p, from.dos_path))
        return dos_err_access_denied;
    return 0;
}

static int16_t rename_named(pc& p, const std::string& from_name, const std::string& to_name)
{
    dos_location from, to;
    if (int16_t err = locate_existing(p, from_name, &from))
        return err;
    if (int16_t err = locate(p, to_name, true, &to))
        return err;
    if (int16_t err = rename_refusal(p, from, to))
        return err;
    // Never replaces a host entry that the sim does not show.
    if (!p.dos.volume.rename(from.dir, from.name, from.entry.host_name, from.host_path, to.dir, to.name,
                             to.host_dir + "/" + to.name))
        return dos_err_access_denied;
    log_rename(p, from.dos_path, to.dos_path);
    return 0;
}

void install_name_services(pc& p)
{
    p.dos_service[0x41] = [&p](regs& r) {
        if (int16_t err = delete_file(p, p.peek_text({r.dx, r.ds}, 128)))
            return dos_fail(r, err);
        dos_ok(r);
    };
    p.dos_service[0x43] = [&p](regs& r) { attributes(p, r); };
    p.dos_service[0x56] = [&p](regs& r) {
        if (int16_t err = rename_named(p, p.peek_text({r.dx, r.ds}, 128), p.peek_text({r.di, r.es}, 128)))
            return dos_fail(r, err);
        dos_ok(r);
    };
}

} // namespace sim
