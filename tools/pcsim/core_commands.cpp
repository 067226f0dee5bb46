// pcsim's core commands: run, keys, insert, create, stamp, open.
#include <cstdio>
#include <filesystem>

#include "platform/dos.h"
#include "sim/kernel/kernel.h"
#include "sim/machine/process.h"
#include "tools/pcsim/session.h"

namespace pcsim {

static std::string join(const std::vector<std::string>& words, size_t from)
{
    std::string s;
    for (size_t i = from; i < words.size(); i++)
        s += (i > from ? " " : "") + words[i];
    return s;
}

// run PROGRAM ARGS...: the program's output as it comes, then exit=N or resident.
static void cmd_run(session& s, const std::vector<std::string>& args)
{
    if (args.empty()) {
        refuse(s, "usage: run PROGRAM ARGS...");
        return;
    }
    std::string name = args[0];
    std::string tail = args.size() > 1 ? " " + join(args, 1) : std::string();
    station& st = s.here();
    sim::pc* p = st.pc.get();
    session* ss = &s;
    st.runner->start([p, ss, name, tail]() {
        sim::run_result r = sim::run_program(*p, name, tail);
        switch (r.end) {
        case sim::run_end::exited:
            print_line(*ss, "exit=" + std::to_string(r.code));
            break;
        case sim::run_end::resident:
            print_line(*ss, "resident");
            break;
        case sim::run_end::no_input:
            print_error(*ss, "waiting for a key");
            break;
        case sim::run_end::not_found:
            refuse(*ss, "no program " + name);
            break;
        }
    });
}

// US keyboard scan codes of the printable characters (unshifted and shifted).
static uint8_t scan_code_of(char c)
{
    static const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    static const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
    static const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
    if (c == '\r')
        return 0x1C;
    if (c == '\x1b')
        return 0x01;
    if (c == ' ')
        return 0x39;
    if (c == '\b')
        return 0x0E;
    if (c == '\t')
        return 0x0F;
    for (int r = 0; r < 4; r++)
        for (int i = 0; rows[r][i]; i++)
            if (rows[r][i] == c || shifted[r][i] == c)
                return static_cast<uint8_t>(first[r] + i);
    return 0;
}

// keys TEXT: into the BIOS keyboard buffer; what does not fit waits and
// follows as the buffer empties.
static void cmd_keys(session& s, const std::vector<std::string>& args)
{
    std::string keys;
    if (!decode_keys(join(args, 0), &keys)) {
        refuse(s, "bad escape in keys");
        return;
    }
    station& st = s.here();
    for (char c : keys) {
        st.typeahead.push_back(c);
        st.typeahead.push_back(static_cast<char>(scan_code_of(c)));
    }
    feed_typeahead(st);
}

// insert A DIR|none: another diskette (a host directory) or an empty drive.
static void cmd_insert(session& s, const std::vector<std::string>& args)
{
    if (args.size() != 2 || args[0].size() != 1) {
        refuse(s, "usage: insert A DIR|none");
        return;
    }
    std::string dir;
    if (args[1] != "none") {
        std::filesystem::path d = args[1];
        if (d.is_relative() && !s.machine.file.empty())
            d = std::filesystem::path(s.machine.file).parent_path() / d;
        if (!std::filesystem::is_directory(d)) {
            refuse(s, "no directory " + d.string());
            return;
        }
        dir = std::filesystem::absolute(d).string();
    }
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(args[0][0])));
    if (int16_t err = sim::insert_diskette(s.pc(), letter, dir))
        print_line(s, dos_error(s, err));
}

// create PATH SIZE: a small program creates the file with SIZE bytes.
static void cmd_create(session& s, const std::vector<std::string>& args)
{
    long size = 0;
    if (args.size() != 2 || !parse_number(args[1], &size) || size < 0) {
        refuse(s, "usage: create PATH SIZE");
        return;
    }
    std::string path = args[0];
    session* ss = &s;
    run_small_program(s, "CREATE", [ss, path, size]() {
        uint16_t h = 0;
        int16_t err = dos_create(path.c_str(), 0, &h);
        static const uint8_t fill[512] = {};
        for (long left = size; err == 0 && left > 0;) {
            uint16_t n = static_cast<uint16_t>(left < 512 ? left : 512), stored = 0;
            err = dos_write(h, fill, n, &stored);
            if (err == 0 && stored < n)
                err = dos_err_disk_full;
            left -= n;
        }
        if (h)
            dos_close(h);
        if (err)
            print_line(*ss, dos_error(*ss, err));
    });
}

// stamp PATH DATE TIME: sets the file's DOS date and time words (hex).
static void cmd_stamp(session& s, const std::vector<std::string>& args)
{
    unsigned long date = 0, time = 0;
    if (args.size() != 3 || !parse_hex(args[1], 0xFFFF, &date) || !parse_hex(args[2], 0xFFFF, &time)) {
        refuse(s, "usage: stamp PATH DATE TIME (words in hex)");
        return;
    }
    std::string path = args[0];
    session* ss = &s;
    run_small_program(s, "STAMP", [ss, path, date, time]() {
        uint16_t h = 0;
        int16_t err = dos_open(path.c_str(), open_read, &h);
        if (err == 0) {
            err = dos_set_file_time(h, static_cast<uint16_t>(date), static_cast<uint16_t>(time));
            dos_close(h);
        }
        if (err)
            print_line(*ss, dos_error(*ss, err));
    });
}

// open PATH [MODE]: opens with 3Dh and closes at once.
static void cmd_open(session& s, const std::vector<std::string>& args)
{
    long mode = 0;
    if (args.empty() || args.size() > 2 || (args.size() == 2 && (!parse_number(args[1], &mode) || mode > 0xFF))) {
        refuse(s, "usage: open PATH [MODE]");
        return;
    }
    std::string path = args[0];
    session* ss = &s;
    run_small_program(s, "OPEN", [ss, path, mode]() {
        uint16_t h = 0;
        int16_t err = dos_open(path.c_str(), static_cast<uint8_t>(mode), &h);
        if (err == 0)
            dos_close(h);
        print_line(*ss, "open " + path + " -> " + (err ? dos_error(*ss, err) : "handle " + std::to_string(h)));
    });
}

void add_core_commands(std::vector<command>& table)
{
    table.push_back({"run", cmd_run, true, "run PROGRAM ARGS...",
                     "runs install, install-standalone or zemwatch: its output, then exit=N or resident"});
    table.push_back({"keys", cmd_keys, false, "keys TEXT",
                     "types TEXT (\\r Enter, \\e ESC, \\\\ a backslash); what the buffer cannot hold follows"});
    table.push_back({"insert", cmd_insert, false, "insert A DIR|none",
                     "another diskette in A (a host directory, relative to the description) or none"});
    table.push_back({"create", cmd_create, true, "create PATH SIZE", "a program creates PATH with SIZE zero bytes"});
    table.push_back({"stamp", cmd_stamp, true, "stamp PATH DATE TIME",
                     "sets PATH's DOS date and time words (hex; seconds field 31 makes a phantom)"});
    table.push_back({"open", cmd_open, true, "open PATH [MODE]",
                     "opens PATH with 3Dh (MODE: the access byte) and closes it: handle N or error N"});
}

} // namespace pcsim
