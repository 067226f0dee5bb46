// pcsim: drives one simulated PC (or several) from a script, one command a
// line, read from the file given or from standard input. Exit code 1 when a
// line was refused or the script ended while a program waited for a key.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "sim/machine/machine.h"
#include "tools/pcsim/session.h"
#include "tools/common/arguments.h"

using namespace pcsim;

static std::vector<std::string> split_words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

static bool anyone_waiting(session& s)
{
    for (auto& [n, st] : s.stations)
        if (st->runner->waiting())
            return true;
    return false;
}

// A program waiting for a key goes on as soon as a key is there.
static void let_waiting_programs_go_on(session& s)
{
    for (auto& [n, st] : s.stations) {
        feed_typeahead(*st);
        while (st->runner->waiting() && st->pc->key_waiting()) {
            st->runner->resume();
            feed_typeahead(*st);
        }
    }
}

// The commands with their arguments, one a line, for help.
static std::string command_list(const std::vector<command>& table)
{
    std::string text;
    for (const command& c : table) {
        std::string synopsis = c.synopsis;
        synopsis.resize(std::max<size_t>(synopsis.size() + 2, 22), ' ');
        text += "  " + synopsis + c.what + "\n";
    }
    return text;
}

static void usage(FILE* to, const std::vector<command>& table)
{
    std::fprintf(to,
                 "usage: pcsim [-x] [--names] [SCRIPT]\n"
                 "       pcsim -h | --help\n"
                 "\n"
                 "Drives simulated PCs on the drives of the machine description that\n"
                 "VELMORA_MACHINE names (without it drive C is the current directory), one\n"
                 "command a line from SCRIPT or standard input. A blank line or one that\n"
                 "starts with # is skipped. When a program waits for a key, the next lines\n"
                 "run before it goes on (keys gives it one). A program's output comes as\n"
                 "it is written; a DOS result shows as error N (N the DOS error code).\n"
                 "\n"
                 "  SCRIPT      the script; without it, standard input\n"
                 "  -x          writes each command line to standard error as \"+ LINE\"\n"
                 "              before its output, as sh -x does\n"
                 "  --names     adds the meaning after each DOS error code: error 2 (file not\n"
                 "              found); always so when standard output is a terminal\n"
                 "  -h, --help  this text\n"
                 "\n"
                 "A line that cannot be carried out as written (an unknown command, a wrong\n"
                 "argument, a program command while a program waits for a key) prints\n"
                 "\"error: line N: WHAT\" and the script goes on. Environment:\n"
                 "VELMORA_MACHINE, and VELMORA_CONSOLE_FONT (a PSF font for screen --png;\n"
                 "default the VGA font of Debian's console-data).\n"
                 "\n"
                 "Exit code: 0; 1 when a line was refused or the script ended while a\n"
                 "program waited for a key; 2 for a wrong command line, a script or a\n"
                 "machine description that cannot be read.\n"
                 "\n"
                 "Commands:\n%s",
                 command_list(table).c_str());
}

static void run_line(session& s, const std::vector<command>& table, const std::string& raw)
{
    std::string line = raw;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::vector<std::string> words = split_words(line);
    if (words.empty() || words[0][0] == '#')
        return;
    if (words[0] == "help") {
        std::string list = command_list(table) + "  help                  this list";
        print_line(s, list);
        return;
    }
    for (const command& c : table) {
        if (words[0] != c.name)
            continue;
        if (c.refused_while_waiting && anyone_waiting(s)) {
            refuse(s, "busy");
            return;
        }
        // keys takes the rest of the line as it stands, blanks included.
        std::vector<std::string> args(words.begin() + 1, words.end());
        if (words[0] == "keys") {
            size_t at = line.find("keys") + 4;
            args = {line.size() > at + 1 ? line.substr(at + 1) : std::string()};
        }
        c.run(s, args);
        return;
    }
    refuse(s, "unknown command " + words[0] + " (help lists the commands)");
}

// The command line: options, then at most one script.
struct options {
    bool trace = false;
    bool names = false;
    const char* script = nullptr;
};

// 0 to go on, else the exit code (help given, or a wrong command line).
static int read_options(int argc, char** argv, const std::vector<command>& table, options* o)
{
    if (tools::help_asked(argc, argv)) {
        usage(stdout, table);
        return -1;
    }
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (std::strcmp(a, "-x") == 0) {
            o->trace = true;
        } else if (std::strcmp(a, "--names") == 0) {
            o->names = true;
        } else if (a[0] == '-' && a[1] != '\0') {
            std::fprintf(stderr, "pcsim: unknown option %s\n", a);
            usage(stderr, table);
            return 2;
        } else if (o->script == nullptr) {
            o->script = a;
        } else {
            std::fprintf(stderr, "pcsim: one script at most (%s and %s)\n", o->script, a);
            usage(stderr, table);
            return 2;
        }
    }
    return 0;
}

static void trace_line(const std::string& raw)
{
    std::string line = raw;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#')
        return;
    std::fflush(stdout);
    std::fprintf(stderr, "+ %s\n", line.c_str());
    std::fflush(stderr);
}

int main(int argc, char** argv)
{
    std::vector<command> table;
    add_core_commands(table);
    add_watch_commands(table);
    options o;
    if (int code = read_options(argc, argv, table, &o))
        return code < 0 ? 0 : code;
    session s;
    s.names = o.names || isatty(STDOUT_FILENO);
    if (!sim::machine_from_environment(&s.machine))
        return 2;
    std::ifstream file;
    if (o.script != nullptr) {
        file.open(o.script);
        if (!file) {
            std::fprintf(stderr, "pcsim: cannot read %s\n", o.script);
            return 2;
        }
    }
    std::istream& in = o.script != nullptr ? static_cast<std::istream&>(file) : std::cin;
    std::string line;
    while (std::getline(in, line)) {
        s.line++;
        if (o.trace)
            trace_line(line);
        run_line(s, table, line);
        let_waiting_programs_go_on(s);
    }
    bool left_waiting = false;
    for (auto& [n, st] : s.stations)
        if (st->runner->waiting()) {
            left_waiting = true;
            s.current = n;
            st->runner->abort();
        }
    if (in.bad()) { // a directory, or a read error part way
        std::fprintf(stderr, "pcsim: cannot read %s\n", o.script != nullptr ? o.script : "standard input");
        return 2;
    }
    return s.refused > 0 || left_waiting ? 1 : 0;
}
