// What a machine description becomes in DOSBox: the drives to mount (host
// folders or FAT images made from them), the NetWare shell stand-in, the
// clock, the environment, the current drive and directories. A key DOSBox
// cannot honour is refused by name. Host only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/machine/machine.h"

namespace dosrun {

// The DOS a run goes to: DOSBox 0.74 (a process) or DOSBox-X (WebAssembly under Node).
enum class dos_kind { dosbox, dosbox_x };

struct drive_plan {
    char letter = 'C';
    std::string dir; // host folder
    sim::drive_kind kind = sim::drive_kind::fixed;
    bool image = false; // a FAT image made from dir
    std::string label;
    std::string cwd = "\\";
    std::optional<uint64_t> free; // bytes
    uint32_t cluster = 512;
    bool cluster_given = false;
};

struct machine_plan {
    std::vector<drive_plan> drives; // mounted, in the description's order
    char current = 'C';
    std::optional<std::string> clock;                             // "YYYY-MM-DD HH:MM:SS"
    std::vector<std::pair<std::string, std::string>> environment; // set before the command
    char network_drive = 0;                                       // served by NETSHELL, 0 none
    std::string server, volume;
    std::string cputype = "auto";        // the emulator's [cpu] cputype
    std::vector<sim::fault_desc> faults; // [faults]: an injector each, before the command
};

// The plan of a description, or false with one line in *refusal: the key's
// place ("[machine] files"), its name and why DOSBox cannot honour it.
bool plan_machine(const sim::machine_desc& m, dos_kind dos, machine_plan* out, std::string* refusal);

// The BIOS tick count since midnight from which DOS reads HH:MM:SS (the
// least count whose time of day is that second).
uint32_t ticks_of_time(int hour, int minute, int second);

} // namespace dosrun
