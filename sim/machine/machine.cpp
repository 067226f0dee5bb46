// The machine description: the INI file that VELMORA_MACHINE names, or the
// embedded default (drive C is the current working directory). Every error
// is one line naming the file, the line and the key.
//
// Sections: [machine] (drive, clock, files, cpu, write_log), [environment] (the whole DOS
// environment block, NAME = value), [drive X] (dir, kind, present,
// write_protected, label, cwd, free, cluster, server, volume, image). A comment
// starts at a ';' or '#' that opens a line, or at a ';' after a blank.
// Host paths are relative to the description's directory.
#include "sim/machine/machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "sim/hostfs/view.h"
#include "sim/text_case.h"

namespace sim {

namespace fs = std::filesystem;

// Turns an INI description into a machine_desc, or builds the default one when none is named.
// load_machine feeds the text line by line to read_line, which strips comments, switches sections
// and hands entries to the parser of the current section. Those parsers store checked values in
// the shared parser state, together with line numbers for later messages. Rules that span several
// keys wait until the whole text is read, when check_machine runs. The first error recorded stops
// the reading, and the caller's machine_desc is written only on success.
const char* const cpu_types[10] = {"8086", "8086_prefetch", "80186",   "286", "286_prefetch",
                                   "386",  "386_prefetch",  "386_fpu", "486", "pentium"};

// Leaves drive_order empty, which stands for order by letter, and the current directory of C at
// its root. If getcwd fails, for example because the path exceeds the buffer, the drive falls back
// to the relative directory ".".
machine_desc default_machine()
{
    machine_desc m;
    drive_desc c;
    c.letter = 'C';
    char cwd[4096];
    c.dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    m.drives['C'] = c;
    return m;
}

// ---- reading lines ------------------------------------------------------------

struct parser {
    std::string file;  // the description's path, for messages
    fs::path base;     // its directory, for relative host paths
    int line = 0;      // line being read
    std::string error; // the first error
    machine_desc m;
    std::string section;             // "machine", "environment", "drive"
    char drive = 0;                  // letter of the [drive X] being read
    std::set<std::string> seen_keys; // keys of the current section
    std::set<std::string> sections;  // sections read so far
    // Lines of keys that are checked once a drive's section is complete.
    std::map<char, std::map<std::string, int>> drive_key_lines;
    // Line of each [drive X] header, the place an error points to when the key it concerns was not
    // given.
    std::map<char, int> drive_lines;
    // Stays 0 when [machine] names no drive; check_machine uses that to tell a chosen C from the
    // default C.
    int drive_key_line = 0; // line of [machine] drive
};

// Records only the first error, so a later failure can't hide the cause. It returns false in every
// case, which lets a caller report and give up in one statement: return fail(...).
static bool fail(parser& p, int line, const std::string& key, const std::string& message)
{
    if (p.error.empty())
        p.error = p.file + ":" + std::to_string(line) + ": " + key + ": " + message;
    return false;
}

// Carriage returns count as blanks, so text with CR LF line ends reads the same as text with LF
// alone.
static std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The line without its comment.
static std::string strip_comment(const std::string& raw)
{
    std::string s = trim(raw);
    if (!s.empty() && (s[0] == ';' || s[0] == '#'))
        return "";
    for (size_t i = 1; i < s.size(); i++)
        if (s[i] == ';' && (s[i - 1] == ' ' || s[i - 1] == '\t'))
            return trim(s.substr(0, i));
    return s;
}

// ---- values -------------------------------------------------------------------

static bool parse_bool(parser& p, const std::string& key, const std::string& v, bool* out)
{
    std::string l = lower(v);
    if (l == "yes" || l == "true")
        *out = true;
    else if (l == "no" || l == "false")
        *out = false;
    else
        return fail(p, p.line, key, "expected yes or no, not \"" + v + "\"");
    return true;
}

// Accepts plain decimal digits from 0 to max, with no sign. *out may already hold the rejected
// number when the result is false, so callers use it only after success.
static bool parse_number(parser& p, const std::string& key, const std::string& v, uint64_t max, uint64_t* out)
{
    // The limit of 19 digits keeps stoull from throwing: the largest such number,
    // 9999999999999999999, still fits in 64 bits.
    if (v.empty() || v.size() > 19 || v.find_first_not_of("0123456789") != std::string::npos)
        return fail(p, p.line, key, "expected a number, not \"" + v + "\"");
    *out = std::stoull(v);
    if (*out > max)
        return fail(p, p.line, key, v + " is too large");
    return true;
}

static bool valid_clock(const std::string& v)
{
    int y, mo, d, h, mi, s;
    char tail;
    // The final %c catches text after the seconds: a match there makes the count 7 instead of 6.
    // The length test also rules out shortened fields such as a one-digit month.
    if (v.size() != 19 || std::sscanf(v.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
        return false;
    static const int days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month is tested before it indexes days, so the order of these conditions matters. The
    // table gives February 29 days, and the last condition takes the 29th away in common years:
    // 2023-02-29 fails, 2024-02-29 passes.
    if (y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > days[mo - 1] || (mo == 2 && d == 29 && !leap))
        return false;
    return h <= 23 && mi <= 59 && s <= 59;
}

// Allows printable ASCII, blanks included, except the listed punctuation. An empty text passes
// here; drive_text rejects it separately. The casts keep bytes above 7Fh from comparing as
// negative where char is signed.
static bool valid_label(const std::string& v)
{
    for (char c : v)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E ||
            std::string("*?./\\\"[]:|<>+=;,").find(c) != std::string::npos)
            return false;
    return true;
}

// ---- sections -----------------------------------------------------------------

static bool machine_key(parser& p, const std::string& key, const std::string& v)
{
    if (key == "drive") {
        std::string u = upper(v);
        if (u.size() != 1 || u[0] < 'A' || u[0] > 'Z')
            return fail(p, p.line, key, "expected a drive letter, not \"" + v + "\"");
        p.m.drive = u[0];
        p.drive_key_line = p.line;
    } else if (key == "clock") {
        if (!valid_clock(v))
            return fail(p, p.line, key, "expected YYYY-MM-DD HH:MM:SS (1980-2099), not \"" + v + "\"");
        p.m.clock = v;
    } else if (key == "files") {
        uint64_t n;
        if (!parse_number(p, key, v, 255, &n))
            return false;
        if (n < 5)
            return fail(p, p.line, key, "at least 5 handles (the standard ones)");
        p.m.files = static_cast<int>(n);
    } else if (key == "cpu") {
        std::string t = lower(v);
        bool known = false;
        for (const char* c : cpu_types)
            known = known || t == c;
        if (!known)
            return fail(p, p.line, key,
                        "expected a processor type such as 8086, 80186, 286, 386 or 486, not \"" + v + "\"");
        p.m.cpu = t;
    } else if (key == "write_log") {
        if (v.empty())
            return fail(p, p.line, key, "expected a file name");
        fs::path f(v);
        // A relative name is joined to the description's directory, not the process's. The path is
        // tidied as text only, so the log file need not exist yet.
        p.m.write_log = (f.is_absolute() ? f : p.base / f).lexically_normal().string();
    } else {
        return fail(p, p.line, key, "unknown key in [machine]");
    }
    return true;
}

// A line of [faults]: SERVICE NTH MODE (SERVICE the AH value in hex with its
// h, NTH from 1, MODE once, always or short; short only for writes, 40h).
static bool fault_line(parser& p, const std::string& s)
{
    std::istringstream in(s);
    std::string service, nth, mode, extra;
    in >> service >> nth >> mode;
    // The attempt to read a fourth word must fail, which rejects a line with anything after MODE.
    if (service.empty() || nth.empty() || mode.empty() || (in >> extra))
        return fail(p, p.line, s, "expected SERVICE NTH MODE, such as 3Fh 12 once");
    std::string hex = lower(service);
    // The first character that is not a hex digit must be the closing h, which leaves one or two
    // digits before it. "3Fh" gives 3Fh, while "3F" and "13Fh" are refused; the value thus always
    // fits the uint8_t service.
    if (hex.size() < 2 || hex.size() > 3 || hex.back() != 'h' ||
        hex.find_first_not_of("0123456789abcdef") != hex.size() - 1)
        return fail(p, p.line, service, "expected a service number in hex with its h, such as 40h");
    fault_desc f;
    f.service = static_cast<uint8_t>(std::stoul(hex.substr(0, hex.size() - 1), nullptr, 16));
    uint64_t n;
    if (!parse_number(p, nth, nth, 0xFFFFFFFEu, &n))
        return false;
    if (n == 0)
        return fail(p, p.line, nth, "calls are counted from 1");
    f.nth = static_cast<uint32_t>(n);
    std::string m = lower(mode);
    if (m == "once")
        f.mode = fault_mode::once;
    else if (m == "always")
        f.mode = fault_mode::always;
    else if (m == "short" && f.service == 0x40)
        f.mode = fault_mode::half_write;
    else if (m == "short")
        return fail(p, p.line, mode, "a write cut short is a fault of service 40h");
    else
        return fail(p, p.line, mode, "expected once, always or short, not \"" + mode + "\"");
    p.m.faults.push_back(f);
    return true;
}

// Names are stored in upper case, so "path" and "PATH" count as the same variable and the second
// is an error. Appending keeps the order of the lines for the DOS environment block.
static bool environment_key(parser& p, const std::string& raw_key, const std::string& v)
{
    std::string name = upper(raw_key);
    if (name.find_first_of(" \t=") != std::string::npos)
        return fail(p, p.line, raw_key, "not a variable name");
    for (const auto& [n, value] : p.m.environment)
        if (n == name)
            return fail(p, p.line, raw_key, "set twice");
    p.m.environment.emplace_back(name, v);
    return true;
}

static bool drive_dir(parser& p, drive_desc& d, const std::string& key, const std::string& v)
{
    if (v.empty()) {
        d.dir.clear(); // names no directory (the description's own would be base / "")
        return true;
    }
    // Relative paths start at base, which load_machine has made absolute.
    fs::path dir = fs::path(v).is_absolute() ? fs::path(v) : p.base / v;
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return fail(p, p.line, key, "no such directory \"" + dir.string() + "\"");
    // Canonical form resolves symbolic links and dots, so the stored path no longer depends on the
    // working directory.
    d.dir = fs::canonical(dir, ec).string();
    return true;
}

static bool drive_kind_of(parser& p, drive_desc& d, const std::string& key, const std::string& v)
{
    std::string l = lower(v);
    if (l == "floppy")
        d.kind = drive_kind::floppy;
    else if (l == "fixed")
        d.kind = drive_kind::fixed;
    else if (l == "network")
        d.kind = drive_kind::network;
    else
        return fail(p, p.line, key, "expected floppy, fixed or network, not \"" + v + "\"");
    return true;
}

// Shared by label, server and volume. The text is stored in upper case, and an empty value is an
// error, so leaving a field at its default means omitting its key.
static bool drive_text(parser& p, std::string* out, const std::string& key, const std::string& v, size_t max)
{
    if (v.empty() || v.size() > max || !valid_label(v))
        return fail(p, p.line, key, "expected 1 to " + std::to_string(max) + " plain characters, not \"" + v + "\"");
    *out = upper(v);
    return true;
}

static bool drive_number(parser& p, drive_desc& d, const std::string& key, const std::string& v)
{
    uint64_t n;
    if (key == "free") {
        // Free space may be 0, which differs from leaving the key out: the optional then stays
        // unset.
        if (!parse_number(p, key, v, 0xFFFFFFFFFFull, &n))
            return false;
        d.free = n;
        return true;
    }
    if (!parse_number(p, key, v, 32768, &n))
        return false;
    // A power of two has a single bit set, so n & (n - 1) clears it to 0. For 4096 the result is
    // 0; for 1536 it is 1536 & 1535 = 1024, and the value is refused.
    if (n < 512 || (n & (n - 1)) != 0)
        return fail(p, p.line, key, "expected a power of two from 512 to 32768");
    d.cluster = static_cast<uint32_t>(n);
    return true;
}

static bool drive_key(parser& p, const std::string& key, const std::string& v)
{
    drive_desc& d = p.m.drives[p.drive];
    // Noted before the value is parsed; check_drive uses the presence of a key here to tell a
    // given value from a default one.
    p.drive_key_lines[p.drive][key] = p.line;
    if (key == "dir")
        return drive_dir(p, d, key, v);
    if (key == "kind")
        return drive_kind_of(p, d, key, v);
    if (key == "present")
        return parse_bool(p, key, v, &d.present);
    if (key == "write_protected")
        return parse_bool(p, key, v, &d.write_protected);
    if (key == "image")
        return parse_bool(p, key, v, &d.image);
    if (key == "label") {
        if (v.size() > 11)
            return fail(p, p.line, key, "a label has at most 11 characters");
        return drive_text(p, &d.label, key, v, 11);
    }
    if (key == "cwd") {
        // Stored unchecked because dir may follow later in the section; check_cwd validates it
        // once the reading is done.
        d.cwd = v;
        return true;
    }
    if (key == "free" || key == "cluster")
        return drive_number(p, d, key, v);
    if (key == "server")
        return drive_text(p, &d.server, key, v, 47);
    if (key == "volume")
        return drive_text(p, &d.volume, key, v, 15);
    return fail(p, p.line, key, "unknown key in [drive " + std::string(1, p.drive) + "]");
}

// Clearing seen_keys lets the same key appear in different drive sections. Drive headers are
// rebuilt as "drive X" before the duplicate test, so [drive c] and [DRIVE  C] are recognised as
// the same section.
static bool open_section(parser& p, const std::string& header)
{
    std::string name = lower(trim(header));
    p.seen_keys.clear();
    if (name.rfind("drive", 0) == 0 && name.size() > 5 && (name[5] == ' ' || name[5] == '\t')) {
        std::string letter = upper(trim(name.substr(5)));
        if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z')
            return fail(p, p.line, "[" + header + "]", "expected [drive X] with a letter A to Z");
        name = "drive " + letter;
        p.section = "drive";
        p.drive = letter[0];
        p.m.drives[p.drive].letter = p.drive;
        p.m.drive_order.push_back(p.drive);
        p.drive_lines[p.drive] = p.line;
    } else if (name == "machine" || name == "environment" || name == "faults") {
        p.section = name;
    } else {
        return fail(p, p.line, "[" + header + "]", "unknown section");
    }
    if (!p.sections.insert(name).second)
        return fail(p, p.line, "[" + header + "]", "section given twice");
    return true;
}

static bool read_line(parser& p, const std::string& raw)
{
    std::string s = strip_comment(raw);
    if (s.empty())
        return true;
    if (s[0] == '[') {
        if (s.back() != ']')
            return fail(p, p.line, s, "a section header ends with ]");
        return open_section(p, s.substr(1, s.size() - 2));
    }
    // Fault lines have no '=', so they must branch off before the search for one.
    if (p.section == "faults")
        return fault_line(p, s);
    // The first '=' splits the line, so a value may contain more: "OPT=a=b" gives the key OPT and
    // the value "a=b".
    size_t eq = s.find('=');
    if (eq == std::string::npos)
        return fail(p, p.line, s, "expected key = value");
    std::string key = trim(s.substr(0, eq)), value = trim(s.substr(eq + 1));
    if (p.section.empty())
        return fail(p, p.line, key, "key outside a section");
    if (p.section == "environment")
        return environment_key(p, key, value);
    // Lowering comes after the environment branch, which does its own folding and duplicate check
    // and quotes the name as written in its errors.
    key = lower(key);
    if (!p.seen_keys.insert(key).second)
        return fail(p, p.line, key, "given twice in this section");
    return p.section == "machine" ? machine_key(p, key, value) : drive_key(p, key, value);
}

// ---- checks of the whole description ----------------------------------------------

// The current directory of a drive, made canonical against its host tree.
static bool check_cwd(parser& p, drive_desc& d, int line)
{
    // Two paths grow side by side: host with the names found on disk, canonical with the
    // normalised DOS names. With cwd "/work/src", and names normalised to upper case, canonical
    // would go from "\" to "\WORK" to "\WORK\SRC".
    std::string canonical = "\\", host = d.dir, rest = d.cwd;
    for (char& c : rest)
        if (c == '/')
            c = '\\';
    size_t i = 0;
    while (i <= rest.size()) {
        size_t j = rest.find('\\', i);
        std::string part = rest.substr(i, j == std::string::npos ? std::string::npos : j - i);
        // After the last part i moves past the end, which ends the loop. Empty parts from leading,
        // doubled or trailing separators are skipped, so an empty cwd or "\" yields the root.
        i = j == std::string::npos ? rest.size() + 1 : j + 1;
        if (part.empty())
            continue;
        std::string name;
        host_entry e;
        if (!normalise_component(part, false, &name) || !find_host_entry(host, name, &e) || !e.is_dir)
            return fail(p, line, "cwd", "no directory \"" + d.cwd + "\" on drive " + std::string(1, d.letter));
        host += "/" + e.host_name;
        canonical = canonical == "\\" ? "\\" + name : canonical + "\\" + name;
    }
    d.cwd = canonical;
    return true;
}

static bool check_drive(parser& p, drive_desc& d)
{
    std::map<std::string, int>& lines = p.drive_key_lines[d.letter];
    // Falls back to the section's header line when the key was not given.
    auto line_of = [&](const std::string& k) { return lines.count(k) ? lines[k] : p.drive_lines[d.letter]; };
    // Only a floppy with present = no may lack a directory.
    bool empty_floppy = d.kind == drive_kind::floppy && !d.present;
    if (d.dir.empty() && !empty_floppy)
        return fail(p, line_of("dir"), "dir", "missing for drive " + std::string(1, d.letter));
    if (d.kind != drive_kind::floppy && lines.count("present"))
        return fail(p, line_of("present"), "present", "only a floppy drive can be empty");
    if (d.kind != drive_kind::network && lines.count("server"))
        return fail(p, line_of("server"), "server", "only a network drive has a server");
    if (d.kind != drive_kind::network && lines.count("volume"))
        return fail(p, line_of("volume"), "volume", "only a network drive has a volume");
    if (!d.dir.empty() && !check_cwd(p, d, line_of("cwd")))
        return false;
    return true;
}

static bool check_machine(parser& p)
{
    for (auto& [letter, d] : p.m.drives)
        if (!check_drive(p, d))
            return false;
    if (p.m.drives.empty())
        return fail(p, p.line, "[drive X]", "no drive is described");
    if (p.drive_key_line && !p.m.drives.count(p.m.drive))
        return fail(p, p.drive_key_line, "drive", "drive " + std::string(1, p.m.drive) + " is not described");
    // Reached only if the drive was left at C by default. With D and E described, D becomes
    // current, since the map is ordered by letter.
    if (!p.m.drives.count(p.m.drive))
        p.m.drive = p.m.drives.begin()->first; // no current drive given and no C
    return true;
}

bool load_machine(const std::string& path, machine_desc* out, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = path + ":0: (file): not readable";
        return false;
    }
    parser p;
    p.file = path;
    p.base = fs::absolute(fs::path(path)).parent_path();
    p.m.file = path;
    std::string raw;
    while (p.error.empty() && std::getline(in, raw)) {
        // Counted before parsing, so messages number lines from 1. The result of read_line can be
        // ignored because a failure is left in p.error, which ends the loop.
        p.line++;
        read_line(p, raw);
    }
    if (p.error.empty())
        check_machine(p);
    if (!p.error.empty()) {
        *error = p.error;
        return false;
    }
    *out = p.m;
    return true;
}

bool machine_from_environment(machine_desc* out)
{
    const char* path = std::getenv("VELMORA_MACHINE");
    // An empty variable counts as unset and selects the default machine.
    if (path == nullptr || *path == '\0') {
        *out = default_machine();
        return true;
    }
    std::string error;
    if (!load_machine(path, out, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

} // namespace sim
