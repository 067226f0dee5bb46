// The pcsim session: stations, output, small programs.
#include "tools/pcsim/session.h"

#include <cctype>
#include <climits>
#include <cstdio>

#include "sim/machine/process.h"
#include "tools/common/dos_error_names.h"

namespace pcsim {

static void write_out(station& st, const char* text, size_t n)
{
    if (n == 0)
        return;
    std::fwrite(text, 1, n, stdout);
    std::fflush(stdout);
    st.output_at_line_start = text[n - 1] == '\n';
}

station& session::here()
{
    auto& slot = stations[current];
    if (!slot) {
        slot = std::make_unique<station>();
        slot->pc = std::make_unique<sim::pc>(machine);
        station* st = slot.get();
        slot->pc->console_out = [st](const char* text, size_t n) { write_out(*st, text, n); };
        slot->runner = std::make_unique<program_runner>(*slot->pc);
    }
    return *slot;
}

void print_line(session& s, const std::string& line)
{
    station& st = s.here();
    if (!st.output_at_line_start)
        write_out(st, "\n", 1);
    std::string l = line + "\n";
    write_out(st, l.data(), l.size());
}

void print_error(session& s, const std::string& what) { print_line(s, "error: " + what); }

void refuse(session& s, const std::string& what)
{
    s.refused++;
    print_line(s, "error: line " + std::to_string(s.line) + ": " + what);
}

std::string dos_error(const session& s, int err)
{
    std::string text = "error " + std::to_string(err);
    const char* meaning = s.names ? tools::dos_error_text(err) : nullptr;
    return meaning ? text + " (" + meaning + ")" : text;
}

void run_small_program(session& s, const std::string& name, const std::function<void()>& body)
{
    station& st = s.here();
    sim::pc* p = st.pc.get();
    session* ss = &s;
    st.runner->start([p, ss, name, body]() {
        sim::run_result r = sim::run_host_program(*p, name, "", body);
        if (r.end == sim::run_end::no_input)
            print_error(*ss, "waiting for a key");
    });
}

void feed_typeahead(station& st)
{
    size_t used = 0;
    while (used + 1 < st.typeahead.size() &&
           st.pc->push_key(static_cast<uint8_t>(st.typeahead[used]), static_cast<uint8_t>(st.typeahead[used + 1])))
        used += 2;
    st.typeahead.erase(0, used);
}

// Digits of one base, nothing else; false when empty or beyond max.
static bool parse_digits(const std::string& text, size_t from, int base, unsigned long max, unsigned long* value)
{
    if (from >= text.size())
        return false;
    unsigned long v = 0;
    for (size_t i = from; i < text.size(); i++) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        int d = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0 || static_cast<unsigned long>(d) > max ||
            v > (max - static_cast<unsigned long>(d)) / static_cast<unsigned long>(base))
            return false;
        v = v * static_cast<unsigned long>(base) + static_cast<unsigned long>(d);
    }
    *value = v;
    return true;
}

static bool has_hex_prefix(const std::string& text)
{
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

bool parse_number(const std::string& text, long* value)
{
    unsigned long v = 0;
    bool hex = has_hex_prefix(text);
    if (!parse_digits(text, hex ? 2 : 0, hex ? 16 : 10, LONG_MAX, &v))
        return false;
    *value = static_cast<long>(v);
    return true;
}

bool parse_hex(const std::string& text, unsigned long max, unsigned long* value)
{
    return parse_digits(text, has_hex_prefix(text) ? 2 : 0, 16, max, value);
}

bool parse_decimal_fields(const std::string& text, char separator, const unsigned long* max, int n,
                          unsigned long* fields)
{
    size_t at = 0;
    for (int i = 0; i < n; i++) {
        size_t end = i + 1 < n ? text.find(separator, at) : text.size();
        if (end == std::string::npos || !parse_digits(text.substr(at, end - at), 0, 10, max[i], &fields[i]))
            return false;
        at = end + 1;
    }
    return true;
}

bool decode_keys(const std::string& text, std::string* keys)
{
    keys->clear();
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\') {
            keys->push_back(text[i]);
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case 'r':
            keys->push_back('\r');
            break;
        case 'e':
            keys->push_back('\x1b');
            break;
        case '\\':
            keys->push_back('\\');
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace pcsim
