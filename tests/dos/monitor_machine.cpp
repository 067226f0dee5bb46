// The monitor's DOSBox machine.
#include "tests/dos/monitor_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "sim/hostfs/view.h"

namespace dos_test {

namespace {

// Per DOS: the catalog, or why there is none, once tried.
struct installed {
    fs::path dir;
    std::string failure;
    bool tried = false;
    std::unique_ptr<dos_machine> machine;
};
installed catalogs[2];

void put16(std::string* b, size_t at, int16_t v)
{
    (*b)[at] = static_cast<char>(v & 0xFF);
    (*b)[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// A host path below root for a DOS path from the root ("\DATA\X.DAT").
fs::path host_path(const fs::path& root, const std::string& dos_path)
{
    std::string rel = dos_path.substr(dos_path[0] == '\\' ? 1 : 0);
    for (char& ch : rel)
        if (ch == '\\')
            ch = '/';
    return root / rel;
}

} // namespace

fs::path installed_catalog(dos_kind dos, std::string* why)
{
    installed& made = catalogs[dos == dos_kind::dosbox ? 0 : 1];
    fs::path& catalog_dir = made.dir;
    std::string& catalog_failure = made.failure;
    if (!made.tried) {
        made.tried = true;
        std::vector<fs::path> needs = {dosrun_path(), dos_program("INSTALL.EXE"), dos_program("ZEMDIST.IMG")};
        for (const fs::path& p : dos_engine(dos))
            needs.push_back(p);
        std::string need = missing(needs);
        if (!need.empty()) {
            catalog_failure = need;
        } else {
            made.machine = std::make_unique<dos_machine>("catalog", dos);
            dos_machine& m = *made.machine;
            const drive_spec a = diskette_drive();
            m.add_drive('A', a);
            drive_spec c;
            c.image = true;
            c.label = "DATA";
            m.add_drive('C', c);
            m.current_drive = 'A';
            m.environment = {{"COMSPEC", "Z:\\COMMAND.COM"}, {"PATH", "Z:\\"}};
            std::string error;
            if (!unpack_image(dos_program("ZEMDIST.IMG"), m.dir('A'), &error)) {
                catalog_failure = "ZEMDIST.IMG: " + error;
            } else {
                dos_result r = m.run("INSTALL", "c\rabc\r", false, 120);
                note_time("install_for_the_monitor", r);
                if (r.code != 0)
                    catalog_failure = "INSTALL.EXE ended with " + std::to_string(r.code) + ": " + r.out + r.err;
                else
                    catalog_dir = m.dir('C') / "ZEM";
            }
        }
    }
    if (why)
        *why = catalog_failure;
    return catalog_dir;
}

monitor_machine::monitor_machine(const std::string& name, dos_kind kind) : dos(name, kind)
{
    drive_spec drive;
    drive.image = true;
    drive.label = "DATA";
    dos.add_drive('C', drive);
    dos.current_drive = 'C';
    dos.clock = "1995-06-14 18:05:00"; // a Wednesday
    dos.environment = {{"COMSPEC", "Z:\\COMMAND.COM"}, {"PATH", "Z:\\"}};
    fs::copy_file(test_program("PROBE.COM"), c() / "PROBE.COM");
}

fs::path monitor_machine::host(const std::string& dos_path) const
{
    if (dos_path.size() > 2 && dos_path[1] == ':')
        return host_path(dos.dir(dos_path[0]), dos_path.substr(2));
    return host_path(c(), dos_path);
}

void monitor_machine::put_catalog(const fs::path& zem, const config_patch* patch, char drive)
{
    fs::path to = dos.dir(drive) / "ZEM";
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(zem))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.')
            fs::copy_file(e.path(), to / e.path().filename(), fs::copy_options::overwrite_existing);
    if (!patch)
        return;
    std::string db = read_bytes(to / "ASDB.PAC");
    ASSERT_GE(db.size(), 518u + 272u);
    const size_t rec = 518;
    put16(&db, rec + 16, patch->start_min);
    put16(&db, rec + 18, patch->end_min);
    put16(&db, rec + 20, patch->interval_min);
    put16(&db, rec + 22, patch->idle_sec);
    put16(&db, rec + 24, patch->touch_rate_sec);
    db[rec + 26] = static_cast<char>(patch->days);
    std::string command = patch->command;
    command.resize(40, '\0');
    db.replace(rec + 27, 40, command);
    write_bytes(to / "ASDB.PAC", db);
}

void monitor_machine::put_file(const std::string& dos_path, const std::string& bytes)
{
    write_bytes(host(dos_path), bytes);
}

void monitor_machine::put_phantom(const std::string& dos_path)
{
    fs::path p = host(dos_path);
    write_bytes(p, "");
    // 1995-06-14 18:04:62: the seconds field 31 marks a phantom.
    sim::record_entry(p.parent_path().string(), p.filename().string(), 0x20, 0x1ECE, 0x909F);
}

dos_result monitor_machine::run_batch(const std::vector<std::string>& lines, bool screen, int timeout_seconds,
                                      const std::optional<std::string>& keys)
{
    std::string bat = "@echo off\r\n";
    for (const std::string& l : lines)
        bat += l + "\r\n";
    write_bytes(c() / "RUN.BAT", bat);
    // Through a second interpreter: a batch file started from dosrun's own
    // would not return to it.
    return dos.run("COMMAND /C RUN", keys, screen, timeout_seconds);
}

std::vector<std::string> with_exit_code(const std::string& command)
{
    return {command, "if errorlevel 1 echo exit 1", "if not errorlevel 1 echo exit 0"};
}

std::vector<std::string> text_lines(const std::string& dos_text)
{
    std::vector<std::string> out;
    std::istringstream in(lf_lines(dos_text));
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            out.push_back(line);
    }
    return out;
}

// Lines beginning with these texts in this order, others between them allowed.
void expect_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted,
                     const std::string& out)
{
    size_t at = 0;
    for (const std::string& w : wanted) {
        auto it = std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(std::min(at, lines.size())), lines.end(),
                               [&w](const std::string& l) { return l.compare(0, w.size(), w) == 0; });
        ASSERT_NE(it, lines.end()) << "missing, or out of order: \"" << w << "\"\nin:\n" << out;
        at = static_cast<size_t>(it - lines.begin()) + 1;
    }
}

} // namespace dos_test
