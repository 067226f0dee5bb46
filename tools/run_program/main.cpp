// Runs one program of the system (the installer, in either edition) on the
// simulated PC of VELMORA_MACHINE, with the keyboard on standard input and
// the screen on standard output. Exit code: the program's; 2 when the
// machine description is refused.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/sim/process.h"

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
// backspace. At the end of input the run ends.
static sim::key_wait_result next_key(sim::pc& p)
{
    static bool after_cr = false;
    for (;;) {
        unsigned char c;
        if (read(STDIN_FILENO, &c, 1) != 1)
            return sim::key_wait_result::end_of_input;
        if (c == '\n' && after_cr) {
            after_cr = false;
            continue;
        }
        after_cr = c == '\r';
        if (c == '\n' || c == '\r')
            p.push_key('\r', 0x1C);
        else if (c == 0x7F || c == '\b')
            p.push_key('\b', 0x0E);
        else
            p.push_key(c, c == 27 ? 0x01 : 0);
        return sim::key_wait_result::keys_ready;
    }
}

int main(int argc, char** argv)
{
    (void)argv;
    if (argc != 1) {
        std::fprintf(stderr, "%s takes no command line\n", VELMORA_PROGRAM);
        return 2;
    }
    sim::machine_desc machine;
    if (!sim::machine_from_environment(&machine))
        return 2;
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
