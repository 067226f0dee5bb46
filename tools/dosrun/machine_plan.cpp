// The machine description checked against what DOSBox 0.74 can honour.
//
//   key                    in DOSBox
//   [machine] drive        the current drive when the command starts
//   [machine] clock        set by SETCLOCK: date through 2Bh, time of day as the BIOS tick count
//   [machine] files        20 only: every DOSBox process has 20 handles
//   [environment]          each variable set before the command; COMSPEC stays DOSBox's own
//   dir                    mounted folder, or a FAT image of it (image = yes)
//   kind                   floppy: -t floppy; fixed, network: a local folder or a hard-disk image;
//                          one network drive with a server at most (NETSHELL serves one)
//   image = yes            one hard-disk image at most: two in one DOSBox 0.74 run read each
//                          other's allocation table (files came back short, runs hung)
//   present = no           the drive is not mounted
//   write_protected = yes  refused: DOSBox mounts nothing write-protected
//   label                  mount -label; on an image written into it (DOSBox 0.74 reports none there)
//   cwd                    changed to before the command
//   free, cluster          a folder: mount -size (fixed figures); a hard-disk image: its size;
//                          a diskette image has its own (free refused, cluster 512 only)
//   server, volume         NETSHELL's arguments
//   [machine] cpu          DOSBox-X: its cputype as given; DOSBox 0.74: 386, 386_prefetch, 486 (486_slow)
//                          and pentium (pentium_slow) only, the processors it emulates
//   [faults]               a resident FAULTS.COM for each line, before the command
#include "tools/dosrun/machine_plan.h"

namespace dosrun {

namespace {

constexpr int dosbox_handles = 20;
constexpr uint64_t max_folder_clusters = 65534; // AH=36h reports 16-bit cluster counts

bool refuse(std::string* out, const std::string& where, const std::string& key, const std::string& why)
{
    *out = where + " " + key + ": " + why;
    return false;
}

// Characters a batch line passes on unchanged (a '%' is doubled where written).
bool batch_safe(const std::string& s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == '|' || c == '<' || c == '>' || c == '"')
            return false;
    return true;
}

bool has_hard_disk_image(const machine_plan& plan)
{
    for (const drive_plan& d : plan.drives)
        if (d.image && d.kind != sim::drive_kind::floppy)
            return true;
    return false;
}

bool plan_drive(const sim::drive_desc& d, machine_plan* plan, std::string* refusal)
{
    std::string where = std::string("[drive ") + d.letter + "]";
    if (d.letter == 'Z')
        return refuse(refusal, where, "(section)", "drive Z is DOSBox's own");
    if (d.write_protected)
        return refuse(refusal, where, "write_protected", "DOSBox 0.74 mounts no drive write-protected");
    if (d.dir.find('"') != std::string::npos)
        return refuse(refusal, where, "dir", "a host path with a quotation mark cannot be mounted");
    if (!batch_safe(d.cwd))
        return refuse(refusal, where, "cwd", "not a path a batch line can hold");
    if (d.kind == sim::drive_kind::floppy && (!d.present || d.dir.empty()))
        return true; // an empty drive: not mounted
    drive_plan p;
    p.letter = d.letter;
    p.dir = d.dir;
    p.kind = d.kind;
    p.image = d.image;
    p.label = d.label;
    p.cwd = d.cwd;
    p.free = d.free;
    p.cluster = d.cluster;
    p.cluster_given = d.cluster != 512;
    bool diskette = d.kind == sim::drive_kind::floppy;
    if (p.image && diskette && d.free)
        return refuse(refusal, where, "free", "a diskette image has the free space of its diskette");
    if (p.image && diskette && d.cluster != 512)
        return refuse(refusal, where, "cluster", "a diskette image has clusters of its diskette");
    if (p.image && !diskette && has_hard_disk_image(*plan))
        return refuse(refusal, where, "image", "DOSBox 0.74 mixes up two hard-disk images in one run");
    if (!p.image && d.free && *d.free / d.cluster > max_folder_clusters)
        return refuse(refusal, where, "free",
                      "more than 65534 clusters of " + std::to_string(d.cluster) +
                          " bytes; a mounted folder reports at most that");
    if (d.kind == sim::drive_kind::network && !d.server.empty()) {
        if (plan->network_drive)
            return refuse(refusal, where, "server",
                          std::string("NETSHELL serves one drive, ") + plan->network_drive + " already");
        plan->network_drive = d.letter;
        plan->server = d.server;
        plan->volume = d.volume;
    }
    plan->drives.push_back(p);
    return true;
}

// DOSBox 0.74's cputype for a processor type of the description; empty
// for one it does not emulate.
std::string dosbox_cputype(const std::string& cpu)
{
    if (cpu == "386" || cpu == "386_prefetch")
        return cpu;
    if (cpu == "486" || cpu == "pentium")
        return cpu + "_slow";
    return "";
}

bool plan_cpu(const std::string& cpu, dos_kind dos, machine_plan* plan, std::string* refusal)
{
    if (cpu.empty())
        return true;
    if (dos == dos_kind::dosbox_x) {
        plan->cputype = cpu;
        return true;
    }
    plan->cputype = dosbox_cputype(cpu);
    if (plan->cputype.empty())
        return refuse(refusal, "[machine]", "cpu",
                      "DOSBox 0.74 emulates no " + cpu + " (386, 386_prefetch, 486, pentium; DOSBox-X has all)");
    return true;
}

} // namespace

bool plan_machine(const sim::machine_desc& m, dos_kind dos, machine_plan* out, std::string* refusal)
{
    machine_plan plan;
    if (!plan_cpu(m.cpu, dos, &plan, refusal))
        return false;
    if (m.files != dosbox_handles)
        return refuse(refusal, "[machine]", "files",
                      "every DOSBox process has 20 handles, not " + std::to_string(m.files));
    plan.clock = m.clock;
    plan.faults = m.faults;
    plan.current = m.drive;
    for (const auto& [name, value] : m.environment) {
        if (name == "COMSPEC")
            continue; // DOSBox's command interpreter is Z:\COMMAND.COM
        if (!batch_safe(name) || !batch_safe(value))
            return refuse(refusal, "[environment]", name, "not a value a batch line can set");
        plan.environment.emplace_back(name, value);
    }
    std::vector<char> order = m.drive_order;
    if (order.empty())
        for (const auto& [letter, d] : m.drives)
            order.push_back(letter);
    for (char letter : order)
        if (!plan_drive(m.drives.at(letter), &plan, refusal))
            return false;
    bool current_mounted = false;
    for (const drive_plan& d : plan.drives)
        current_mounted = current_mounted || d.letter == plan.current;
    if (!current_mounted)
        return refuse(refusal, "[machine]", "drive",
                      std::string("drive ") + plan.current + " is not mounted (an empty diskette drive)");
    *out = plan;
    return true;
}

uint32_t ticks_of_time(int hour, int minute, int second)
{
    // DOSBox reads the time of day from the count as hundredths of a second:
    // 5 * ticks scaled by 65536 / 59659.
    uint32_t want = static_cast<uint32_t>(hour * 3600 + minute * 60 + second);
    auto seconds_of = [](uint32_t ticks) {
        uint64_t t = 5ull * ticks;
        t = ((t / 59659u) << 16) + ((t % 59659u) << 16) / 59659u;
        return static_cast<uint32_t>(t / 100);
    };
    uint32_t ticks = static_cast<uint32_t>(static_cast<uint64_t>(want) * 1193180 / 65536);
    while (ticks > 0 && seconds_of(ticks - 1) >= want)
        ticks--;
    while (seconds_of(ticks) < want)
        ticks++;
    return ticks;
}

} // namespace dosrun
