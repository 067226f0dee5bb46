// Runs one program of the system (the installer, in either edition) on the
// simulated PC of VELMORA_MACHINE, with the keyboard on standard input and
// the screen on standard output. Without a machine description it refuses
// to run unless told --here (drive C is then the current directory). Exit
// code: the program's; 2 for a wrong command line or a refused machine.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/machine/process.h"
#include "tools/common/arguments.h"

#ifndef VELMORA_PROGRAM
#error "VELMORA_PROGRAM names the program this launcher runs"
#endif

static termios saved_terminal;
static bool terminal_raw = false;

static void restore_terminal()
{
    if (terminal_raw)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    terminal_raw = false;
}

static void on_signal(int sig)
{
    restore_terminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Single keys from a terminal come without echo and without waiting for Enter.
static void make_terminal_raw()
{
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_terminal) != 0)
        return;
    termios raw = saved_terminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        terminal_raw = true;
        std::atexit(restore_terminal);
        signal(SIGINT, on_signal);
        signal(SIGTERM, on_signal);
    }
}

// One key from standard input: CR, LF and CR LF are one Enter, DEL is a
// backspace. A last line without a line end is an answer like any other, as
// from a key file on DOS: the end of input gives its Enter, and the run ends
// at the next wait.
static sim::key_wait_result next_key(sim::pc& p)
{
    static bool after_cr = false;
    static bool line_open = false; // keys of a line taken, its Enter not yet
    for (;;) {
        unsigned char c;
        if (read(STDIN_FILENO, &c, 1) != 1) {
            if (!line_open)
                return sim::key_wait_result::end_of_input;
            line_open = false;
            p.push_key('\r', 0x1C);
            return sim::key_wait_result::keys_ready;
        }
        if (c == '\n' && after_cr) {
            after_cr = false;
            continue;
        }
        after_cr = c == '\r';
        line_open = c != '\n' && c != '\r';
        if (c == '\n' || c == '\r')
            p.push_key('\r', 0x1C);
        else if (c == 0x7F || c == '\b')
            p.push_key('\b', 0x0E);
        else
            p.push_key(c, c == 27 ? 0x01 : 0);
        return sim::key_wait_result::keys_ready;
    }
}

static void usage(FILE* to)
{
    std::fprintf(to,
                 "usage: %s [--here]\n"
                 "       %s -h | --help\n"
                 "\n"
                 "Runs the %s edition of the installer on the simulated PC that the\n"
                 "machine description named by VELMORA_MACHINE sets up (an INI file saying\n"
                 "which host directory is which drive). The keyboard is standard input (a\n"
                 "terminal gives single keys; from a pipe, a line end is Enter, and so is\n"
                 "the end of a last line without one); the screen\n"
                 "is standard output, byte for byte as the program writes it. Before the\n"
                 "program starts, one line per drive goes to standard error:\n"
                 "    drive X: HOST_PATH (floppy|fixed|network)\n"
                 "\n"
                 "  --here      without VELMORA_MACHINE: the current directory is drive C\n"
                 "              (the installer then writes its files there)\n"
                 "  -h, --help  this text\n"
                 "\n"
                 "Exit code: the installer's own (0 done, 1 aborted or refused, 5 a fatal\n"
                 "error); 2 for a wrong command line, no machine description (without\n"
                 "--here) or one that cannot be read.\n",
                 VELMORA_PROGRAM, VELMORA_PROGRAM,
                 std::strcmp(VELMORA_PROGRAM, "install") == 0 ? "network" : "stand-alone");
}

static const char* kind_name(sim::drive_kind kind)
{
    switch (kind) {
    case sim::drive_kind::floppy:
        return "floppy";
    case sim::drive_kind::network:
        return "network";
    default:
        return "fixed";
    }
}

// One line a drive, by letter, so that nobody wonders where the files went.
static void tell_drives(const sim::machine_desc& machine)
{
    for (const auto& [letter, d] : machine.drives) {
        const bool empty = d.dir.empty() || (d.kind == sim::drive_kind::floppy && !d.present);
        std::fprintf(stderr, "drive %c: %s (%s)\n", letter, empty ? "no diskette" : d.dir.c_str(), kind_name(d.kind));
    }
}

int main(int argc, char** argv)
{
    if (tools::help_asked(argc, argv)) {
        usage(stdout);
        return 0;
    }
    bool here = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--here") == 0 && !here) {
            here = true;
            continue;
        }
        std::fprintf(stderr, "%s: unknown argument %s\n", VELMORA_PROGRAM, argv[i]);
        usage(stderr);
        return 2;
    }
    const char* described = std::getenv("VELMORA_MACHINE");
    if ((described == nullptr || *described == '\0') && !here) {
        std::fprintf(stderr,
                     "%s: no machine description: set VELMORA_MACHINE to one, or give --here to make "
                     "the current directory drive C\n",
                     VELMORA_PROGRAM);
        return 2;
    }
    sim::machine_desc machine;
    if (!sim::machine_from_environment(&machine))
        return 2;
    tell_drives(machine);
    sim::pc p(machine);
    p.console_out = [](const char* text, size_t n) {
        std::fwrite(text, 1, n, stdout);
        std::fflush(stdout);
    };
    make_terminal_raw();
    p.echo_input = terminal_raw;
    p.on_key_wait = [&p]() { return next_key(p); };
    sim::run_result r = sim::run_program(p, VELMORA_PROGRAM, "");
    restore_terminal();
    switch (r.end) {
    case sim::run_end::not_found:
        std::fprintf(stderr, "%s: the program module cannot be loaded\n", VELMORA_PROGRAM);
        return 2;
    case sim::run_end::resident:
        return 0;
    default:
        return r.code;
    }
}
