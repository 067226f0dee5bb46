// pcsim: drives one simulated PC (or several) from a script, one command a
// line, read from the file given or from standard input.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/sim/machine.h"
#include "tools/pcsim/session.h"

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

static void run_line(session& s, const std::vector<command>& table, const std::string& raw)
{
    std::string line = raw;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::vector<std::string> words = split_words(line);
    if (words.empty() || words[0][0] == '#')
        return;
    for (const command& c : table) {
        if (words[0] != c.name)
            continue;
        if (c.refused_while_waiting && anyone_waiting(s)) {
            print_error(s, "busy");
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
    print_error(s, "unknown command " + words[0]);
}

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: pcsim [SCRIPT]\n");
        return 2;
    }
    session s;
    if (!sim::machine_from_environment(&s.machine))
        return 2;
    std::ifstream file;
    if (argc == 2) {
        file.open(argv[1]);
        if (!file) {
            std::fprintf(stderr, "pcsim: cannot read %s\n", argv[1]);
            return 2;
        }
    }
    std::istream& in = argc == 2 ? static_cast<std::istream&>(file) : std::cin;
    std::vector<command> table;
    add_core_commands(table);
    add_watch_commands(table);
    std::string line;
    while (std::getline(in, line)) {
        run_line(s, table, line);
        let_waiting_programs_go_on(s);
    }
    for (auto& [n, st] : s.stations)
        if (st->runner->waiting()) {
            s.current = n;
            st->runner->abort();
        }
    if (in.bad()) { // a directory, or a read error part way
        std::fprintf(stderr, "pcsim: cannot read %s\n", argc == 2 ? argv[1] : "standard input");
        return 2;
    }
    return 0;
}
