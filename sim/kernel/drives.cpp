// DOS drive services (0Eh select drive, 19h current drive, 36h free space)
// and the kernel's view of drives: readiness, write protection, and the free
// space that the sim's writes take down in whole clusters.
#include <algorithm>

#include "sim/kernel/internal.h"
#include "sim/kernel/write_log.h"

namespace sim {

constexpr uint64_t space_cap = 0x80000000ull; // free space reported stays below 2 GiB
constexpr int capacity_walk_limit = 4096;     // entries looked at to estimate what a drive holds

uint32_t cluster_bytes(pc& p, uint8_t d)
{
    const drive_desc* desc = described_drive(p, d);
    return desc && desc->cluster ? desc->cluster : 512;
}

// A size in whole clusters of c bytes.
static uint64_t in_clusters(uint64_t size, uint64_t c) { return (size + c - 1) / c * c; }

uint64_t allocated_bytes(pc& p, uint8_t d, uint64_t size) { return in_clusters(size, cluster_bytes(p, d)); }

static uint64_t host_free_bytes(pc& p, const std::string& dir, uint32_t cluster)
{
    uint64_t bytes = std::min(p.dos.volume.free_bytes(dir), space_cap - cluster);
    return bytes / cluster * cluster;
}

// What the files of a drive occupy, from a bounded walk of its host tree.
static uint64_t used_bytes(pc& p, uint8_t d, const std::string& root)
{
    uint64_t used = 0;
    p.dos.volume.walk(root, capacity_walk_limit, [&](bool is_dir, uint64_t size) {
        used += is_dir ? cluster_bytes(p, d) : allocated_bytes(p, d, size); // a subdirectory takes a cluster
    });
    return used;
}

// Sets up the kernel's view of a drive's medium: at start from the
// description, after a diskette change afresh.
static void set_up_medium(pc& p, uint8_t d, const drive_desc& desc, bool at_start)
{
    drive_state& s = p.dos.drives[d];
    uint32_t cluster = cluster_bytes(p, d);
    s.known = true;
    if (!at_start) {
        p.dos.volume.forget(); // another diskette: every listing of it is new
    }
    s.medium = desc.dir;
    s.cwd = at_start ? desc.cwd : "\\";
    s.label = at_start ? desc.label : "";
    // The configured free space is the first diskette's; another one reports the host's.
    s.free_bytes = (at_start && desc.free) ? *desc.free / cluster * cluster : host_free_bytes(p, desc.dir, cluster);
    s.total_bytes = s.free_bytes + used_bytes(p, d, desc.dir);
}

void new_medium(pc& p, uint8_t d, const drive_desc& desc) { set_up_medium(p, d, desc, false); }

uint64_t size_limit(pc& p, uint8_t d, uint64_t old_size)
{
    return allocated_bytes(p, d, old_size) + p.dos.drives[d].free_bytes;
}

void account_size(pc& p, uint8_t d, uint64_t old_size, uint64_t new_size)
{
    drive_state& s = p.dos.drives[d];
    uint64_t c = cluster_bytes(p, d);
    uint64_t before = in_clusters(old_size, c), after = in_clusters(new_size, c);
    if (after >= before)
        s.free_bytes -= std::min(s.free_bytes, after - before);
    else
        s.free_bytes += before - after;
}

// Logs the removal of what a folder holds, depth first (the write log).
static void log_emptied(pc& p, const std::string& host_dir, const std::string& dos_dir)
{
    for (const host_entry& e : p.dos.volume.list_now(host_dir)) {
        std::string path = dos_dir + (dos_dir.back() == '\\' ? "" : "\\") + e.name;
        if (e.is_dir) {
            log_emptied(p, host_dir + "/" + e.host_name, path);
            log_rmdir(p, path);
        } else {
            log_delete(p, path);
        }
    }
}

int16_t empty_medium(pc& p, uint8_t d)
{
    if (int16_t err = drive_writable(p, d))
        return err;
    std::string root = described_drive(p, d)->dir;
    account_size(p, d, used_bytes(p, d, root), 0);
    if (p.write_log != nullptr)
        log_emptied(p, root, std::string(1, static_cast<char>('A' + d)) + ":\\");
    p.dos.volume.empty(root);
    drive_state& s = p.dos.drives[d];
    s.label.clear();
    s.cwd.assign(1, '\\');
    s.total_bytes = std::max(s.total_bytes, s.free_bytes);
    return 0;
}

// ---- services -----------------------------------------------------------------

static uint8_t last_drive(pc& p)
{
    uint8_t n = 5;
    for (const auto& [letter, desc] : p.machine.drives)
        n = std::max<uint8_t>(n, static_cast<uint8_t>(letter - 'A' + 1));
    return n;
}

static void select_drive(pc& p, regs& r) // 0Eh
{
    uint8_t d = reg_lo(r.dx);
    if (described_drive(p, d))
        p.dos.current_drive = d;
    set_lo(&r.ax, last_drive(p));
}

// 36h: AX sectors per cluster, BX available clusters, CX bytes per sector,
// DX total clusters; AX = FFFFh for a drive that is invalid or not ready.
// Sectors per cluster grow until the cluster counts fit 16 bits.
static void disk_free(pc& p, regs& r)
{
    uint8_t d = reg_lo(r.dx) == 0 ? p.dos.current_drive : static_cast<uint8_t>(reg_lo(r.dx) - 1);
    if (drive_ready(p, d, nullptr)) {
        r.ax = 0xFFFF;
        return;
    }
    const drive_state& s = p.dos.drives[d];
    uint32_t cluster = cluster_bytes(p, d);
    uint32_t sector = std::min<uint32_t>(cluster, 512);
    uint32_t per_cluster = cluster / sector;
    uint64_t total = std::max(s.total_bytes, s.free_bytes);
    while (total / (per_cluster * sector) > 0xFFFF && per_cluster * sector * 2 <= 0x8000)
        per_cluster *= 2;
    uint64_t unit = static_cast<uint64_t>(per_cluster) * sector;
    r.ax = static_cast<uint16_t>(per_cluster);
    r.bx = static_cast<uint16_t>(std::min<uint64_t>(s.free_bytes / unit, 0xFFFF));
    r.cx = static_cast<uint16_t>(sector);
    r.dx = static_cast<uint16_t>(std::min<uint64_t>(total / unit, 0xFFFF));
}

void install_drive_services(pc& p)
{
    for (const auto& [letter, desc] : p.machine.drives) {
        uint8_t d = static_cast<uint8_t>(letter - 'A');
        if (d < 26 && !(desc.kind == drive_kind::floppy && (!desc.present || desc.dir.empty())))
            set_up_medium(p, d, desc, true);
        else if (d < 26)
            p.dos.drives[d].cwd = desc.cwd;
    }
    if (described_drive(p, static_cast<uint8_t>(p.machine.drive - 'A')))
        p.dos.current_drive = static_cast<uint8_t>(p.machine.drive - 'A');
    p.dos_service[0x0E] = [&p](regs& r) { select_drive(p, r); };
    p.dos_service[0x19] = [&p](regs& r) { set_lo(&r.ax, p.dos.current_drive); };
    p.dos_service[0x36] = [&p](regs& r) { disk_free(p, r); };
}

} // namespace sim
