// The built-in command interpreter of a COMMAND.COM /C: erase with a
// pattern, verify on/off, format of a diskette (with or without system
// files), and a program run through the sim's load and execute (current
// directory first, then PATH). It prints nothing; any other line exits with
// 1 and does nothing. Nothing is ever handed to a host shell.
#include <cstring>
#include <sstream>

#include "sim/kernel/internal.h"
#include "sim/machine/process.h"
#include "sim/text_case.h"

namespace sim {

constexpr uint8_t exit_ok = 0;
constexpr uint8_t exit_refused = 1;
constexpr uint8_t exit_format_failed = 4;
constexpr const char* standin_content = "VELMORA-STANDIN";

// Takes a trailing "> nul" off the line; the output it would catch is none.
static std::string without_nul_redirect(const std::string& line)
{
    size_t gt = line.rfind('>');
    if (gt == std::string::npos)
        return line;
    std::string target = lower(line.substr(gt + 1));
    target.erase(0, target.find_first_not_of(" \t"));
    target.erase(target.find_last_not_of(" \t") + 1);
    return target == "nul" ? line.substr(0, gt) : line;
}

static std::vector<std::string> words_of(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// erase PATTERN: deletes the matching plain files of one directory.
static uint8_t erase(pc& p, const std::string& pattern)
{
    dos_location loc;
    if (locate(p, pattern, true, &loc) || loc.name.empty())
        return exit_refused;
    std::string dir = std::string(1, static_cast<char>('A' + loc.drive)) + ":" + loc.dos_dir;
    std::string tmpl = entry_form(loc.name);
    uint8_t code = exit_ok;
    for (const host_entry& e : p.dos.volume.list_now(loc.host_dir)) {
        if (e.is_dir || (e.attr & (attr_hidden | attr_system)) || !template_matches(tmpl, e.name))
            continue;
        if (delete_file(p, dos_join(dir, e.name)))
            code = exit_refused;
    }
    return code;
}

// format X: [/s]: empties the diskette; with /s it gets system file stand-ins.
static uint8_t format(pc& p, const std::string& drive, bool system)
{
    if (drive.size() != 2 || drive[1] != ':')
        return exit_refused;
    char letter = static_cast<char>(drive[0] & ~0x20);
    uint8_t d = static_cast<uint8_t>(letter - 'A');
    const drive_desc* desc = (letter == 'A' || letter == 'B') ? described_drive(p, d) : nullptr;
    if (desc == nullptr || desc->kind != drive_kind::floppy)
        return exit_format_failed;
    if (empty_medium(p, d))
        return exit_format_failed;
    if (!system)
        return exit_ok;
    std::string root = std::string(1, letter) + ":\\";
    uint8_t hidden = attr_hidden | attr_system | attr_read_only;
    int16_t err = write_new_file(p, root + "IO.SYS", standin_content, hidden);
    if (!err)
        err = write_new_file(p, root + "MSDOS.SYS", standin_content, hidden);
    if (!err)
        err = write_new_file(p, root + "COMMAND.COM", standin_content, 0);
    return err ? exit_format_failed : exit_ok;
}

static std::string environment_value(pc& p, const std::string& name)
{
    if (p.current == nullptr)
        return "";
    uint16_t off = 0, env = p.current->env;
    while (off < 0x7FF0 && p.peek8({off, env}) != 0) {
        std::string v = p.peek_text({off, env}, 0x7FF0 - off);
        if (v.rfind(name + "=", 0) == 0)
            return v.substr(name.size() + 1);
        off = static_cast<uint16_t>(off + v.size() + 1);
    }
    return "";
}

// The program a command names: in the current directory, else along PATH;
// without an extension .COM, then .EXE.
static bool find_program(pc& p, const std::string& command, std::string* dos_path, std::string* host_path)
{
    std::vector<std::string> places{""};
    if (command.find_first_of("\\/:") == std::string::npos) {
        std::istringstream path(environment_value(p, "PATH"));
        for (std::string dir; std::getline(path, dir, ';');)
            if (!dir.empty())
                places.push_back(dir.back() == '\\' || dir.back() == ':' ? dir : dir + "\\");
    }
    std::string base = command.substr(command.find_last_of("\\/:") + 1);
    std::vector<std::string> names = base.find('.') == std::string::npos
                                         ? std::vector<std::string>{command + ".COM", command + ".EXE"}
                                         : std::vector<std::string>{command};
    for (const std::string& place : places)
        for (const std::string& name : names)
            if (resolve_path(p, place + name, dos_path, host_path) == 0 && host_file_exists(p, *host_path))
                return true;
    return false;
}

static uint8_t run_program_named(pc& p, const std::string& command, const std::string& tail)
{
    std::string dos_path, host_path;
    if (!find_program(p, command, &dos_path, &host_path))
        return exit_refused;
    if (exec_file(p, host_path, dos_path, tail, far_ptr{0, 0}))
        return exit_refused;
    return p.dos.last_exit_code;
}

uint8_t run_command_line(pc& p, const std::string& raw)
{
    std::string line = without_nul_redirect(raw);
    std::vector<std::string> w = words_of(line);
    if (w.empty())
        return exit_ok;
    std::string verb = lower(w[0]);
    if ((verb == "erase" || verb == "del") && w.size() == 2)
        return erase(p, w[1]);
    if (verb == "verify" && w.size() == 2 && (lower(w[1]) == "on" || lower(w[1]) == "off")) {
        p.dos.verify = lower(w[1]) == "on";
        return exit_ok;
    }
    if (verb == "format" && (w.size() == 2 || (w.size() == 3 && lower(w[2]) == "/s")))
        return format(p, w[1], w.size() == 3);
    if (line.find_first_of("<>|") != std::string::npos)
        return exit_refused;
    size_t start = line.find(w[0]);
    std::string tail = line.substr(start + w[0].size());
    return run_program_named(p, w[0], tail);
}

} // namespace sim
