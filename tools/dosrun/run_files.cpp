// The DOSBox configuration and the run's batch file.
#include "tools/dosrun/run_files.h"

#include <cstdio>

#include "tools/dosrun/fault_injectors.h"

namespace dosrun {

namespace {

// DOSBox-X reads the time of day a few hundredths of a second below the
// tick count's (18:05:00 read back as 18:04:59.97): the clock starts two
// ticks (0.11 s) after the described second so that DOS reports that second.
constexpr uint32_t dosbox_x_ticks_ahead = 2;

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// Where DOSBox finds a drive's image or folder: the host path, or for
// DOSBox-X its name in the emulator's file system.
std::string source_of(const run_setup& s, size_t i)
{
    if (s.dos == dos_kind::dosbox_x)
        return emulator_name(s, i);
    return s.plan.drives[i].image ? s.image_paths[i] : s.plan.drives[i].dir;
}

std::string mount_line(const run_setup& s, size_t i)
{
    const drive_plan& d = s.plan.drives[i];
    std::string letter(1, d.letter);
    bool diskette = d.kind == sim::drive_kind::floppy;
    if (d.image) {
        if (diskette)
            return "imgmount " + letter + " " + quoted(source_of(s, i)) + " -t floppy >nul";
        return "imgmount " + letter + " " + quoted(source_of(s, i)) + " -t hdd -fs fat -size 512,63,16," +
               std::to_string(s.cylinders[i]) + " >nul";
    }
    std::string line = "mount " + letter + " " + quoted(source_of(s, i));
    if (diskette)
        line += " -t floppy";
    if (!d.label.empty())
        line += " -label " + d.label;
    if (d.free || d.cluster_given) {
        uint64_t free_clusters = d.free ? *d.free / d.cluster : 65534;
        if (free_clusters > 65534)
            free_clusters = 65534;
        line += " -size 512," + std::to_string(d.cluster / 512) + ",65535," + std::to_string(free_clusters);
    }
    return line + " >nul";
}

void add(std::string* out, const std::string& line) { *out += line + "\r\n"; }

} // namespace

std::string batch_text(const std::string& s)
{
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

std::string emulator_name(const run_setup& s, size_t i)
{
    const drive_plan& d = s.plan.drives[i];
    std::string name = std::string("drive") + static_cast<char>(d.letter | 0x20);
    return d.image ? name + ".img" : name;
}

char free_letter(const machine_plan& plan)
{
    for (char c = 'Y'; c >= 'D'; c--) {
        bool used = false;
        for (const drive_plan& d : plan.drives)
            used = used || d.letter == c;
        if (!used)
            return c;
    }
    return 0;
}

std::string dosbox_conf(const run_setup& s)
{
    std::string c;
    c += "[sdl]\nfullscreen=false\noutput=surface\nusescancodes=false\n";
    c += "[dosbox]\nmachine=svga_s3\nmemsize=16\n";
    c += "[render]\nframeskip=0\n";
    c += "[cpu]\ncore=normal\ncputype=" + s.plan.cputype + "\ncycles=max\n";
    c += "[mixer]\nnosound=true\n";
    c += "[midi]\nmpu401=none\nmididevice=none\n";
    c += "[sblaster]\nsbtype=none\n[gus]\ngus=false\n";
    c += "[speaker]\npcspeaker=true\ntandy=off\ndisney=false\n";
    c += "[joystick]\njoysticktype=none\n";
    c += "[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n";
    c += "[dos]\nxms=true\nems=true\numb=true\nkeyboardlayout=none\n";
    c += "[ipx]\nipx=false\n";
    c += "[autoexec]\n@echo off\n";
    bool x = s.dos == dos_kind::dosbox_x;
    c += std::string("mount ") + s.harness + " " + quoted(x ? emulator_harness : s.harness_dir) + " >nul\n";
    for (size_t i = 0; i < s.plan.drives.size(); i++)
        c += mount_line(s, i) + "\n";
    c += std::string("call ") + s.harness + ":\\" + batch_name + "\n";
    if (x) // the runner ends the session when its console shows this
        c += std::string("echo ") + session_end + "\n";
    c += "exit\n";
    return c;
}

std::string command_batch(const run_setup& s)
{
    std::string h = std::string(1, s.harness) + ":\\";
    std::string line = batch_text(s.command);
    if (s.keys)
        line += " <" + h + keys_name;
    std::string b;
    add(&b, "@echo off");
    add(&b, line + " >" + h + output_name);
    return b;
}

std::string run_batch(const run_setup& s)
{
    std::string h = std::string(1, s.harness) + ":\\";
    std::string b;
    add(&b, "@echo off");
    const machine_plan& p = s.plan;
    for (char letter : s.empty_drives)
        add(&b, std::string("del ") + letter + ":\\" + batch_text(empty_drive_mark));
    for (const std::string& dir : s.empty_dirs)
        add(&b, "md " + batch_text(dir));
    if (p.clock) {
        int y, mo, d, hh, mm, ss;
        std::sscanf(p.clock->c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &hh, &mm, &ss);
        add(&b,
            h + "SETCLOCK.EXE " + std::to_string(y) + " " + std::to_string(mo) + " " + std::to_string(d) + " " +
                std::to_string(ticks_of_time(hh, mm, ss) + (s.dos == dos_kind::dosbox_x ? dosbox_x_ticks_ahead : 0)));
        add(&b, "if errorlevel 1 goto noclock");
    }
    if (p.network_drive) {
        add(&b, h + "NETSHELL.EXE " + std::string(1, p.network_drive) + " " + p.server + " " + p.volume + " >" + h +
                    shell_log_name);
        add(&b, "if errorlevel 1 goto noshell");
    }
    for (const std::string& line : fault_injector_lines(p.faults, h, "nofaults"))
        add(&b, line);
    for (const drive_plan& d : p.drives)
        if (d.cwd != "\\") {
            add(&b, std::string(1, d.letter) + ":");
            add(&b, "cd " + batch_text(d.cwd));
        }
    add(&b, std::string(1, p.current) + ":");
    for (const auto& [name, value] : p.environment)
        add(&b, "set " + batch_text(batch_text(name)) + "=" + batch_text(batch_text(value))); // SET expands % too
    // Not CLS: in DOSBox-X it kills the engine in about one run of twelve,
    // and in most runs after an MD on a mounted folder.
    add(&b, h + "SCRCLEAR.EXE");
    // CALL of the command's own batch file: a batch file as the command
    // returns here for the exit code, and CALL takes none of the command's
    // arguments for its own (it answers a "/?" anywhere in its line itself).
    add(&b, "call " + h + command_batch_name);
    // The exit code: "if errorlevel N" holds for N and above.
    for (int n = 255; n >= 1; n--)
        add(&b, "if errorlevel " + std::to_string(n) + " goto c" + std::to_string(n));
    add(&b, "echo 0 >" + h + code_name);
    add(&b, "goto ran");
    for (int n = 255; n >= 1; n--) {
        add(&b, ":c" + std::to_string(n));
        add(&b, "echo " + std::to_string(n) + " >" + h + code_name);
        add(&b, "goto ran");
    }
    add(&b, ":ran");
    if (s.screen)
        add(&b, h + "SCRDUMP.EXE " + h + screen_name);
    add(&b, "goto end");
    add(&b, ":noclock");
    add(&b, "echo SETCLOCK refused the clock >" + h + failed_name);
    add(&b, "goto end");
    add(&b, ":noshell");
    add(&b, "echo NETSHELL did not stay resident >" + h + failed_name);
    add(&b, "goto end");
    add(&b, ":nofaults");
    add(&b, "echo FAULTS refused a line of [faults] >" + h + failed_name);
    add(&b, ":end");
    return b;
}

} // namespace dosrun
