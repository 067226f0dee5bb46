// dosrun [--dos dosbox|dosbox-x] [--keys FILE] [--screen FILE] [--timeout S]
// [--] COMMAND...: runs one DOS command line in DOSBox 0.74 or DOSBox-X,
// headless, on the machine that VELMORA_MACHINE describes (the simulated
// PC's description). Standard output is the program's; the exit code is the
// program's, 124 when the time ran out, 2 for a refused description key or
// a bad argument, 125 when DOSBox gave no exit code, 127 when DOS found no
// such command.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/bios/cp437.h"
#include "sim/hostfs/view.h"
#include "tools/dosrun/dosbox_process.h"
#include "tools/dosrun/fat_image.h"
#include "tools/dosrun/fault_injectors.h"
#include "tools/dosrun/run_files.h"
#include "tools/common/arguments.h"

namespace fs = std::filesystem;
using namespace dosrun;

namespace {

constexpr int exit_timeout = 124, exit_refused = 2, exit_no_code = 125, exit_no_command = 127;
constexpr size_t max_command = 126; // a DOS command tail holds 127 bytes with its CR

constexpr int engine_reruns = 3; // DOSBox-X: runs again after its engine died

struct options {
    dos_kind dos = dos_kind::dosbox;
    std::string keys, screen;
    double timeout_s = 60;
    std::string command;
};

void usage(FILE* to)
{
    std::fprintf(to, "usage: dosrun [--dos dosbox|dosbox-x] [--keys FILE] [--screen FILE] [--timeout S]\n"
                     "              [--] COMMAND...\n"
                     "       dosrun -h | --help\n"
                     "\n"
                     "Runs one DOS command line in DOSBox, headless, on the machine that\n"
                     "VELMORA_MACHINE describes (the simulated PC's description: each [drive X]\n"
                     "folder a mounted drive, or with image = yes a FAT image made from it and\n"
                     "unpacked back afterwards; NETSHELL on a network drive with a server;\n"
                     "FAULTS.COM resident for each line of [faults]).\n"
                     "\n"
                     "  COMMAND...     the DOS command line, at most 126 characters\n"
                     "  --dos DOS      dosbox (DOSBox 0.74, the default) or dosbox-x (DOSBox-X\n"
                     "                 under Node, from the npm package emulators; a run whose\n"
                     "                 engine dies is run again, up to 3 times)\n"
                     "  --keys FILE    the program's standard input (each answer ends with CR)\n"
                     "  --screen FILE  the text screen at the end, as 25 lines\n"
                     "  --timeout S    the time limit in seconds, above 0 and at most 86400\n"
                     "                 (default 60)\n"
                     "  --             ends the options: the rest is the command line\n"
                     "  -h, --help     this text\n"
                     "DOSRUN_KEEP=1 keeps the run's folder (its configuration, batch file and\n"
                     "images) and says where.\n"
                     "\n"
                     "Standard output is the program's. Exit code: the program's; 124 the time\n"
                     "ran out; 2 a wrong command line or a description key DOSBox cannot\n"
                     "honour; 125 DOSBox gave no exit code; 127 DOS found no such command.\n");
}

int refuse_command_line(const std::string& why)
{
    std::fprintf(stderr, "dosrun: %s\n", why.c_str());
    usage(stderr);
    return exit_refused;
}

bool parse_seconds(const char* s, double* out)
{
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (end == s || *end != '\0' || !(v > 0) || v > 86400)
        return false;
    *out = v;
    return true;
}

// False with why set for a wrong command line.
bool parse_options(int argc, char** argv, options* o, std::string* why)
{
    int i = 1;
    for (; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--") {
            i++;
            break;
        }
        if (a.rfind("--", 0) != 0)
            break;
        if (a != "--keys" && a != "--screen" && a != "--timeout" && a != "--dos")
            return (*why = "unknown option " + a), false;
        if (i + 1 >= argc)
            return (*why = a + " needs a value"), false;
        if (a == "--dos") {
            std::string d = argv[++i];
            if (d != "dosbox" && d != "dosbox-x")
                return (*why = "--dos takes dosbox or dosbox-x, not " + d), false;
            o->dos = d == "dosbox" ? dos_kind::dosbox : dos_kind::dosbox_x;
        } else if (a == "--keys")
            o->keys = argv[++i];
        else if (a == "--screen")
            o->screen = argv[++i];
        else if (!parse_seconds(argv[++i], &o->timeout_s))
            return (*why = std::string("--timeout takes seconds above 0 and at most 86400, not ") + argv[i]), false;
    }
    for (; i < argc; i++)
        o->command += (o->command.empty() ? "" : " ") + std::string(argv[i]);
    if (o->command.empty())
        return (*why = "no DOS command line given"), false;
    return true;
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file DOSBox wrote on the harness drive (it writes upper-case names).
std::string harness_file(const run_setup& s, const char* name) { return s.harness_dir + "/" + name; }

bool copy_helper(const std::string& dos_dir, const std::string& name, const std::string& to)
{
    std::error_code ec;
    fs::copy_file(dos_dir + "/" + name, to + "/" + name, fs::copy_options::overwrite_existing, ec);
    if (ec)
        std::fprintf(stderr, "dosrun: %s/%s: %s\n", dos_dir.c_str(), name.c_str(), ec.message().c_str());
    return !ec;
}

std::string dos_dir()
{
    const char* d = std::getenv("VELMORA_DOS_DIR");
    return d && *d ? d : VELMORA_DEFAULT_DOS_DIR;
}

// The screen dump as 25 lines, trailing blanks removed, in UTF-8.
bool write_screen(const std::string& dump, const std::string& path)
{
    if (dump.empty())
        return false;
    size_t cols = static_cast<uint8_t>(dump[0]);
    std::string text;
    for (size_t row = 0; row < 25; row++) {
        size_t used = 0;
        auto cell = [&](size_t col) {
            size_t at = 1 + 2 * (row * cols + col);
            return at < dump.size() ? static_cast<uint8_t>(dump[at]) : static_cast<uint8_t>(' ');
        };
        for (size_t col = 0; col < cols; col++)
            if (cell(col) != ' ' && cell(col) != 0)
                used = col + 1;
        for (size_t col = 0; col < used; col++)
            text += sim::cp437_utf8(cell(col));
        text += "\n";
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// DOSBox-X: appends the folders below dir (DOS path dos_path) that hold no
// file, parents first; true when dir holds a file somewhere below it.
bool collect_empty_dirs(const fs::path& dir, const std::string& dos_path, std::vector<std::string>* out)
{
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string()[0] != '.') // the host's metadata, not DOS's
            entries.push_back(e.path());
    std::sort(entries.begin(), entries.end());
    size_t at = out->size();
    bool has_file = false;
    for (const fs::path& e : entries) {
        if (fs::is_directory(e))
            has_file = collect_empty_dirs(e, dos_path + "\\" + e.filename().string(), out) || has_file;
        else
            has_file = true;
    }
    if (!has_file && dos_path.size() > 2)
        out->insert(out->begin() + static_cast<std::ptrdiff_t>(at), dos_path);
    return has_file;
}

// Lays out the run's folder: 0, or the exit code of a failure (2 for a
// drive whose image the description cannot have).
int prepare(run_setup* s, const std::string& run_dir, const options& o)
{
    s->harness_dir = run_dir + "/harness";
    fs::create_directory(s->harness_dir);
    for (const char* helper : {"NETSHELL.EXE", "SCRDUMP.EXE", "SCRCLEAR.EXE", "SETCLOCK.EXE"})
        if (!copy_helper(dos_dir(), helper, s->harness_dir))
            return exit_no_code;
    if (!s->plan.faults.empty() && !copy_helper(dos_dir(), fault_injector_name, s->harness_dir))
        return exit_no_code;
    if (!o.keys.empty()) {
        std::error_code ec;
        fs::copy_file(o.keys, s->harness_dir + "/" + keys_name, ec);
        if (ec) {
            std::fprintf(stderr, "dosrun: --keys %s: %s\n", o.keys.c_str(), ec.message().c_str());
            return exit_refused;
        }
    }
    s->image_paths.assign(s->plan.drives.size(), "");
    s->cylinders.assign(s->plan.drives.size(), 0);
    for (size_t i = 0; i < s->plan.drives.size(); i++) {
        const drive_plan& d = s->plan.drives[i];
        if (!d.image)
            continue;
        image_request r;
        r.diskette = d.kind == sim::drive_kind::floppy;
        r.label = d.label;
        r.cluster = d.cluster;
        r.free = d.free;
        image_shape shape;
        std::string error;
        s->image_paths[i] = run_dir + "/drive" + std::string(1, d.letter) + ".img";
        if (!build_image(d.dir, r, s->image_paths[i], &shape, &error)) {
            std::fprintf(stderr, "dosrun: [drive %c] %s\n", d.letter, error.c_str());
            return exit_refused;
        }
        s->cylinders[i] = shape.cylinders;
    }
    if (s->dos == dos_kind::dosbox_x)
        for (const drive_plan& d : s->plan.drives)
            if (!d.image && !collect_empty_dirs(d.dir, std::string(1, d.letter) + ":", &s->empty_dirs))
                s->empty_drives.push_back(d.letter);
    std::ofstream(run_dir + "/dosbox.conf") << dosbox_conf(*s);
    std::ofstream(s->harness_dir + "/" + batch_name, std::ios::binary) << run_batch(*s);
    std::ofstream(s->harness_dir + "/" + command_batch_name, std::ios::binary) << command_batch(*s);
    return 0;
}

bool unpack_images(const run_setup& s)
{
    bool ok = true;
    for (size_t i = 0; i < s.plan.drives.size(); i++) {
        const drive_plan& d = s.plan.drives[i];
        std::string error;
        reported_time reported = s.dos == dos_kind::dosbox ? reported_time::creation : reported_time::write;
        if (d.image && !unpack_image(s.image_paths[i], d.kind == sim::drive_kind::floppy, d.dir, &error, reported)) {
            std::fprintf(stderr, "dosrun: [drive %c] %s\n", d.letter, error.c_str());
            ok = false;
        }
    }
    return ok;
}

void show_log(const std::string& run_dir)
{
    std::string log = read_all(run_dir + "/dosbox.log");
    if (log.size() > 4000)
        log = log.substr(log.size() - 4000);
    std::fprintf(stderr, "dosrun: DOSBox said:\n%s", log.c_str());
}

std::string setting(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The line of the runner's log that says how the engine died.
std::string engine_death(const std::string& log_path)
{
    std::istringstream log(read_all(log_path));
    std::string said = "(no message)";
    for (std::string line; std::getline(log, line);)
        if (line.rfind("engine died: ", 0) == 0)
            said = line.substr(13);
    return said;
}

// DOSBox-X under Node: the run, and again after a death of its engine (the
// runner writes nothing back then, so a run starts from the same folders).
run_end run_in_dosbox_x(const run_setup& s, const options& o, const std::string& run_dir)
{
    std::string modules = setting("VELMORA_NODE_MODULES", VELMORA_DEFAULT_NODE_MODULES);
    std::string runner = setting("VELMORA_DOSBOX_X_RUNNER", VELMORA_DEFAULT_DOSBOX_X_RUNNER);
    if (!fs::exists(fs::path(modules) / "emulators" / "dist" / "wdosbox-x.wasm")) {
        std::fprintf(stderr,
                     "dosrun: DOSBox-X is not installed in %s (scripts/test.sh installs it: npm ci in "
                     "tools/dosrun/dosbox-x's lock file)\n",
                     modules.c_str());
        return run_end::not_started;
    }
    std::vector<std::string> args = {run_dir + "/dosbox.conf", session_end,
                                     std::string(emulator_harness) + "=" + s.harness_dir};
    for (size_t i = 0; i < s.plan.drives.size(); i++)
        args.push_back(emulator_name(s, i) + "=" + (s.plan.drives[i].image ? s.image_paths[i] : s.plan.drives[i].dir));
    std::string log = run_dir + "/dosbox.log";
    for (int run = 0;; run++) {
        run_end end = run_dosbox_x(runner, args, modules, run_dir, log, static_cast<long>(o.timeout_s * 1000));
        if (end != run_end::engine_died)
            return end;
        std::string said = engine_death(log);
        std::error_code ec; // kept with the run's folder: dosbox.log.died1 ...
        fs::rename(log, log + ".died" + std::to_string(run + 1), ec);
        if (run == engine_reruns) {
            std::fprintf(stderr, "dosrun: DOSBox-X's engine died in %d runs, the last with: %s\n", run + 1,
                         said.c_str());
            return end;
        }
        std::fprintf(stderr, "dosrun: DOSBox-X's engine died (%s); running again (%d of %d)\n", said.c_str(), run + 1,
                     engine_reruns);
    }
}

// The exit code of the run, after its output went to standard output.
int finish(const run_setup& s, const options& o, run_end end, const std::string& run_dir)
{
    std::string out = read_all(harness_file(s, output_name));
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    if (!o.screen.empty() && !write_screen(read_all(harness_file(s, screen_name)), o.screen))
        std::fprintf(stderr, "dosrun: no screen for %s\n", o.screen.c_str());
    bool unpacked = unpack_images(s);
    if (end == run_end::timed_out) {
        std::fprintf(stderr, "dosrun: the time limit of %g s ran out\n", o.timeout_s);
        return exit_timeout;
    }
    if (end == run_end::interrupted)
        return 130;
    if (end == run_end::engine_died)
        return exit_no_code;
    if (end == run_end::not_started) {
        std::fprintf(stderr, "dosrun: %s did not start\n", s.dos == dos_kind::dosbox ? "DOSBox" : "DOSBox-X");
        show_log(run_dir);
        return exit_no_code;
    }
    std::string failed = read_all(harness_file(s, failed_name));
    if (!failed.empty()) {
        std::fprintf(stderr, "dosrun: %s%s", failed.c_str(), read_all(harness_file(s, shell_log_name)).c_str());
        return exit_no_code;
    }
    std::string first = s.command.substr(0, s.command.find(' '));
    if (out == "Illegal command: " + first + ".\r\n" || out == "Bad command or filename - \"" + first + "\"\r\n") {
        std::fprintf(stderr, "dosrun: DOS found no command %s\n", first.c_str());
        return exit_no_command;
    }
    std::string code = read_all(harness_file(s, code_name));
    if (code.empty()) {
        std::fprintf(stderr, "dosrun: DOSBox ended without the program's exit code\n");
        show_log(run_dir);
        return exit_no_code;
    }
    return unpacked ? std::atoi(code.c_str()) : exit_no_code;
}

} // namespace

int main(int argc, char** argv)
{
    if (tools::help_asked(argc, argv)) {
        usage(stdout);
        return 0;
    }
    options o;
    std::string why;
    if (!parse_options(argc, argv, &o, &why))
        return refuse_command_line(why);
    if (o.command.size() > max_command || o.command.find_first_of("\r\n") != std::string::npos) {
        std::fprintf(stderr, "dosrun: a DOS command line is one line of at most %zu characters\n", max_command);
        return exit_refused;
    }
    sim::machine_desc m;
    if (!sim::machine_from_environment(&m))
        return exit_refused;
    run_setup s;
    std::string refusal;
    s.dos = o.dos;
    if (!plan_machine(m, o.dos, &s.plan, &refusal)) {
        std::fprintf(stderr, "dosrun: %s: %s\n", m.file.empty() ? "(default machine)" : m.file.c_str(),
                     refusal.c_str());
        return exit_refused;
    }
    s.harness = free_letter(s.plan);
    if (s.harness == 0) {
        std::fprintf(stderr, "dosrun: the description leaves no drive letter from D to Y for the harness\n");
        return exit_refused;
    }
    if (!o.keys.empty() && (access(o.keys.c_str(), R_OK) != 0 || fs::is_directory(o.keys))) {
        std::fprintf(stderr, "dosrun: --keys %s: not a readable file\n", o.keys.c_str());
        return exit_refused;
    }
    s.command = o.command;
    s.keys = !o.keys.empty();
    s.screen = !o.screen.empty();
    std::string tmp = std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string pattern = tmp + "/dosrun.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "dosrun: cannot make a folder in %s\n", tmp.c_str());
        return exit_no_code;
    }
    std::string run_dir = pattern;
    int code = prepare(&s, run_dir, o);
    if (code == 0) {
        run_end end = o.dos == dos_kind::dosbox_x
                          ? run_in_dosbox_x(s, o, run_dir)
                          : run_dosbox(run_dir + "/dosbox.conf", run_dir, run_dir + "/dosbox.log",
                                       static_cast<long>(o.timeout_s * 1000));
        code = finish(s, o, end, run_dir);
    }
    if (!std::getenv("DOSRUN_KEEP")) {
        std::error_code ec;
        fs::remove_all(run_dir, ec);
    } else {
        std::fprintf(stderr, "dosrun: kept %s\n", run_dir.c_str());
    }
    return code;
}
