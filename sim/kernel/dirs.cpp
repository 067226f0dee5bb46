// DOS directory services: make 39h, remove 3Ah, change 3Bh, current
// directory 47h (one per drive). Directory searches are in search.cpp.
#include "sim/kernel/internal.h"
#include "sim/kernel/write_log.h"

namespace sim {

static int16_t make_directory(pc& p, const std::string& name)
{
    dos_location loc;
    if (int16_t err = locate(p, name, false, &loc))
        return err;
    if (loc.name.empty() || loc.exists)
        return dos_err_access_denied;
    if (int16_t err = drive_writable(p, loc.drive))
        return err;
    if (p.dos.drives[loc.drive].free_bytes < cluster_bytes(p, loc.drive))
        return dos_err_access_denied; // no cluster left for the directory
    uint16_t date, time;
    dos_now_words(p, &date, &time);
    if (!p.dos.volume.make_dir(loc.dir, loc.name, loc.host_path, attr_directory, date, time))
        return dos_err_access_denied;
    log_mkdir(p, loc.dos_path);
    account_size(p, loc.drive, 0, 1);
    return 0;
}

// True when dir is the current directory of its drive or lies above it.
static bool holds_current_directory(pc& p, uint8_t d, const std::string& dir)
{
    const std::string& cwd = p.dos.drives[d].cwd;
    return cwd == dir || cwd.rfind(dir + "\\", 0) == 0;
}

static int16_t remove_directory(pc& p, const std::string& name)
{
    dos_location loc;
    if (int16_t err = locate(p, name, false, &loc))
        return err;
    if (loc.name.empty())
        return dos_err_access_denied;
    if (!loc.exists || !loc.entry.is_dir)
        return dos_err_path_not_found;
    std::string dir = dos_join(loc.dos_dir, loc.name);
    if (holds_current_directory(p, loc.drive, dir))
        return dos_err_current_directory;
    if (!p.dos.volume.list_now(loc.host_path).empty())
        return dos_err_access_denied;
    if (int16_t err = drive_writable(p, loc.drive))
        return err;
    if (!p.dos.volume.remove_dir(loc.dir, loc.name, loc.entry.host_name, loc.host_path))
        return dos_err_access_denied; // host files the sim does not show stay
    log_rmdir(p, loc.dos_path);
    account_size(p, loc.drive, 1, 0);
    return 0;
}

static int16_t change_directory(pc& p, const std::string& name)
{
    dos_location loc;
    if (int16_t err = locate(p, name, false, &loc))
        return err;
    if (!loc.exists || !loc.entry.is_dir)
        return dos_err_path_not_found;
    p.dos.drives[loc.drive].cwd = dos_join(loc.dos_dir, loc.name);
    return 0;
}

// 47h: DL drive (0 = current), DS:SI 64 bytes for the path without the drive
// and the leading backslash.
static void current_directory(pc& p, regs& r)
{
    uint8_t d = reg_lo(r.dx) == 0 ? p.dos.current_drive : static_cast<uint8_t>(reg_lo(r.dx) - 1);
    if (described_drive(p, d) == nullptr)
        return dos_fail(r, dos_err_invalid_drive);
    std::string path = p.dos.drives[d].cwd.substr(1);
    p.poke_text({r.si, r.ds}, path.substr(0, 63));
    r.ax = 0x0100;
    dos_ok(r);
}

static void path_service(regs& r, int16_t err)
{
    if (err)
        return dos_fail(r, err);
    dos_ok(r);
}

void install_dir_services(pc& p)
{
    p.dos_service[0x39] = [&p](regs& r) { path_service(r, make_directory(p, p.peek_text({r.dx, r.ds}, 128))); };
    p.dos_service[0x3A] = [&p](regs& r) { path_service(r, remove_directory(p, p.peek_text({r.dx, r.ds}, 128))); };
    p.dos_service[0x3B] = [&p](regs& r) { path_service(r, change_directory(p, p.peek_text({r.dx, r.ds}, 128))); };
    p.dos_service[0x47] = [&p](regs& r) { current_directory(p, r); };
    install_search_services(p);
}

} // namespace sim
