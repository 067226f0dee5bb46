// The scenario machine for the installer's tests.
#include "tests/install/scenario.h"
#include "tests/support/sim_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "sim/kernel/kernel.h"
#include "sim/hostfs/view.h"

namespace install_test {

const char* const distribution_names[9] = {"ZOZOZUVU.EXE", "ZEM2DISK.EXE", "ZEM.EXE",
                                           "ZEMWATCH.EXE", "ZEMMENUS.EXE", "ZEM.HLP",
                                           "ZEMWHAT.EXE",  "ZEM2TAPE.EXE", "ZEMUTIL.EXE"};
const char* const boot_names[3] = {"INSTALL.EXE", "AUTOEXEC.BAT", "CONFIG.SYS"};

static fs::path make_root() { return test::make_temp_dir("velmora-install"); }

scenario::scenario() : root(make_root())
{
    for (const char* d : {"diskA", "c", "f"})
        fs::create_directory(root / d);
    sim::drive_desc a;
    a.letter = 'A';
    a.dir = (root / "diskA").string();
    a.kind = sim::drive_kind::floppy;
    a.label = "ZEMDIST";
    sim::drive_desc c;
    c.letter = 'C';
    c.dir = (root / "c").string();
    sim::drive_desc f;
    f.letter = 'F';
    f.dir = (root / "f").string();
    f.kind = sim::drive_kind::network;
    f.server = "ONE";
    f.label = "SYS";
    desc.drives = {{'A', a}, {'C', c}, {'F', f}};
    desc.drive = 'A';
    desc.clock = "1995-06-14 18:05:00";
    desc.environment = {{"COMSPEC", "C:\\COMMAND.COM"}, {"TZ", "EST5EDT"}};
}

scenario::~scenario()
{
    fx.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
}

fs::path scenario::drive_dir(char letter) const
{
    if (fx)
        return fx->pc().machine.drives.at(letter).dir;
    return desc.drives.at(letter).dir;
}

void scenario::lay_distribution(const fs::path& dir, size_t bytes, std::vector<std::string> names)
{
    fs::create_directories(dir);
    write_file(dir / "INSTALL.EXE", "VELMORA-PROGRAM install\r\n");
    write_file(dir / "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    write_file(dir / "CONFIG.SYS", "FILES=20\r\n");
    if (names.empty())
        names.assign(distribution_names, distribution_names + 9);
    for (const std::string& n : names) {
        std::string body = "VELMORA-STANDIN\r\n" + n + "\r\n";
        body.resize(std::max(bytes, body.size()), 'x');
        write_file(dir / n, body);
    }
}

test::sim_fixture& scenario::fixture()
{
    if (!fx)
        fx = std::make_unique<test::sim_fixture>(desc);
    return *fx;
}

sim::pc& scenario::pc() { return fixture().pc(); }

sim::run_result scenario::run(const std::string& program, std::vector<step> steps)
{
    script = std::move(steps);
    next_step = 0;
    pending.clear();
    sim::pc& p = pc();
    p.on_key_wait = [this, &p]() {
        while (pending.empty()) {
            if (next_step >= script.size())
                return sim::key_wait_result::end_of_input;
            step& s = script[next_step++];
            if (s.before)
                s.before();
            pending.assign(s.keys.begin(), s.keys.end());
        }
        char c = pending.front();
        pending.pop_front();
        p.push_key(static_cast<uint8_t>(c), c == '\r' ? 0x1C : c == 27 ? 0x01 : 0x00);
        return sim::key_wait_result::keys_ready;
    };
    if (keys_from_file)
        sim::redirect_input_to_keys(p); // INSTALL <KEYS.TXT: the keys have an end
    return sim::run_program(p, program, "");
}

void scenario::insert_diskette(const fs::path& dir, uint64_t bytes)
{
    fs::create_directories(dir);
    sim::pc& p = pc();
    sim::insert_diskette(p, 'A', dir.string());
    // The kernel takes a changed diskette's space from the host; this one is small.
    sim::drive_state& s = p.dos.drives[0];
    s.known = true;
    s.medium = dir.string();
    s.cwd = "\\";
    s.label.clear();
    s.free_bytes = bytes;
    s.total_bytes = bytes;
}

std::string erase_line() { return "\r" + std::string(79, ' ') + "\r"; }

std::string banner() { return "\nVelmora Installation Program\n\n"; }

std::string drive_question()
{
    return "Where should I put the ZEM software and Archive Catalog?\nEnter drive letter of a network disk volume: ";
}

std::string esc_prompt() { return "\n [ Enter ESC to exit; any other key to continue! ] " + erase_line(); }

std::string reinstall_notice() { return "\nContinue to reinstall ZEM software in existing \\ZEM directory.\n"; }

std::string recreate_warning()
{
    return "\nZEM appears to have already been installed!\n"
           "Please use ZOZOZUVU to recover from Archive Catalog errors!\n"
           "You may continue to recreate the Archive Catalog but ...\n"
           "... YOU WILL LOSE ALL PRIOR ARCHIVE FILE HISTORY!\n";
}

std::string installing_all()
{
    std::string s;
    for (const char* n : distribution_names) {
        char line[64];
        std::snprintf(line, sizeof line, "\nInstalling %12s ... done.", n);
        s += line;
    }
    return s + "\n";
}

std::string archive_intro()
{
    return "\nZEM uses an ARCHIVE ID to identify tapes and disk volumes managed\n"
           "by this Archive Catalog.  To prevent confusion, the ARCHIVE ID\n"
           "must be unique from others in your company, department or area.\n";
}

std::string archive_prompt() { return "\nPlease enter a three to six character archive id: "; }

std::string creating() { return "\nCreating ZEM Archive Catalog ...\n"; }

std::string archive_question() { return archive_intro() + archive_prompt() + creating(); }

std::string complete(char drive)
{
    return std::string("\nVelmora installation is complete.\n") +
           "\nPlease add the following to the SUPERVISOR login script:\n\tMAP INSERT SEARCH15:=" + drive + ":\\ZEM\n";
}

std::string menu(bool network)
{
    std::string s = "\nPlease use ZEM command for menu system\n"
                    "        or ZEM2TAPE /A to begin automatic disk protection\n";
    if (network)
        s += "        Be sure you are logged in as SUPERVISOR or equivalent!\n";
    return s;
}

std::string recovery_question()
{
    return "\nTo aid recovery from a complete hard disk failure\n"
           "it is helpful to have a bootable ZEM recovery diskette.\n"
           "\nDo you wish to make a bootable recovery diskette? [y/n] ";
}

std::string recovery_label() { return "\n\nLabel this diskette ZEM RECOVERY and save nearby.\n"; }

std::vector<std::string> files_in(const fs::path& dir)
{
    std::vector<std::string> names;
    if (!fs::is_directory(dir))
        return names;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name;
        if (sim::dos_name_of(e.path().filename().string(), &name)) // what DOS sees of the directory
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

} // namespace install_test
