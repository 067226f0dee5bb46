// The DOS view of host directories: 8.3 names, listings in DOS order and the
// per-directory metadata file.
//
// Metadata file (".velmora-dir" in the directory), text, one line an entry:
//   NAME.EXT ATTR DATE TIME MTIME_SEC MTIME_NSEC SIZE
// ATTR, DATE and TIME in hexadecimal (the DOS attribute byte, date and time
// words), the rest decimal: the host modification time and size the file had
// when the words were recorded. Lines that do not parse are ignored.
#include "sim/hostfs/view.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <sstream>

#include "sim/text_case.h"

namespace sim {

// ---- names ----------------------------------------------------------------

// Characters DOS allows in a name besides letters and digits.
static bool name_char(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    static const char marks[] = "!#$%&'()-@^_`{}~";
    for (const char* m = marks; *m; m++)
        if (c == *m)
            return true;
    return false;
}

// Splits at the one dot; false for a second dot or an empty base.
static bool split_name(const std::string& s, std::string* base, std::string* ext)
{
    size_t dot = s.find('.');
    *base = s.substr(0, dot);
    *ext = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    return !base->empty() && ext->find('.') == std::string::npos;
}

static bool all_name_chars(const std::string& s, bool wild)
{
    for (char c : s)
        if (!name_char(c) && !(wild && (c == '?' || c == '*')))
            return false;
    return true;
}

bool dos_name_of(const std::string& host_name, std::string* dos_name)
{
    std::string base, ext;
    if (!split_name(host_name, &base, &ext) || base.size() > 8 || ext.size() > 3)
        return false;
    if (host_name.back() == '.' || !all_name_chars(base, false) || !all_name_chars(ext, false))
        return false;
    *dos_name = upper(ext.empty() ? base : base + "." + ext);
    return true;
}

bool normalise_component(const std::string& component, bool wild, std::string* out)
{
    std::string s = component;
    if (s.size() > 1 && s.back() == '.' && s != "..")
        s.pop_back();
    std::string base, ext;
    if (!split_name(s, &base, &ext) || !all_name_chars(base, wild) || !all_name_chars(ext, wild))
        return false;
    base = upper(base.substr(0, 8));
    ext = upper(ext.substr(0, 3));
    *out = ext.empty() ? base : base + "." + ext;
    return true;
}

// One field of the entry form: padded with blanks, '*' filling with '?'.
static std::string entry_field(const std::string& s, size_t width)
{
    std::string f;
    for (char c : s) {
        if (f.size() == width)
            break;
        if (c == '*') {
            f.append(width - f.size(), '?');
            break;
        }
        f.push_back(c);
    }
    f.append(width - f.size(), ' ');
    return f;
}

std::string entry_form(const std::string& name)
{
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    return entry_field(base, 8) + entry_field(ext, 3);
}

static std::string trim_blanks(const std::string& s)
{
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string name_of_entry_form(const std::string& form)
{
    std::string base = trim_blanks(form.substr(0, 8));
    std::string ext = form.size() > 8 ? trim_blanks(form.substr(8)) : std::string();
    return ext.empty() ? base : base + "." + ext;
}

bool template_matches(const std::string& pattern, const std::string& name)
{
    std::string form = entry_form(name);
    for (size_t i = 0; i < 11; i++)
        if (pattern[i] != '?' && pattern[i] != form[i])
            return false;
    return true;
}

bool has_wildcards(const std::string& s) { return s.find_first_of("?*") != std::string::npos; }

std::string label_entry_name(const std::string& label)
{
    return label.size() <= 8 ? label : label.substr(0, 8) + "." + label.substr(8);
}

// ---- time words -----------------------------------------------------------

void dos_words_of(int64_t seconds, uint16_t* date, uint16_t* time)
{
    time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) {
        *date = (1 << 5) | 1; // 1980-01-01
        *time = 0;
        return;
    }
    int year = std::min(tm.tm_year - 80, 127);
    *date = static_cast<uint16_t>((year << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// ---- metadata file --------------------------------------------------------

static std::string join(const std::string& dir, const std::string& name) { return dir + "/" + name; }

// The table a metadata file's text holds.
static meta_table parse_meta(const std::string& text)
{
    meta_table t;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string name;
        unsigned attr = 0, date = 0, time = 0;
        meta_record r;
        if (!(ls >> name >> std::hex >> attr >> date >> time >> std::dec >> r.mtime_sec >> r.mtime_nsec >> r.size))
            continue;
        if (attr > 0xFF || date > 0xFFFF || time > 0xFFFF)
            continue;
        r.attr = static_cast<uint8_t>(attr);
        r.date = static_cast<uint16_t>(date);
        r.time = static_cast<uint16_t>(time);
        t[name] = r;
    }
    return t;
}

// Reads a file whose size a stat gave: a read shorter than asked is its end
// (a regular file's read stops short only there).
static bool read_whole(int fd, off_t size, std::string* out)
{
    out->resize(static_cast<size_t>(size) + 1);
    size_t got = 0;
    for (;;) {
        ssize_t n = read(fd, out->data() + got, out->size() - got);
        if (n < 0) {
            out->clear();
            return false;
        }
        got += static_cast<size_t>(n);
        if (got < out->size())
            break;
        out->resize(out->size() * 2); // grown since the stat
    }
    out->resize(got);
    return true;
}

// A reader that reads while another PC writes the file in place may get a
// mix of its old and new bytes. It does not keep them: the writer sets the
// file's modification time before it copies the bytes and closes the file
// after, so a reader that watches the directory (or the file) gets the
// report of that close after its read and loads again at its next call,
// and one that checks stamps finds a new time, or one too recent to be
// settled, and loads again at its next check. A file replaced through a
// rename is never read half.
meta_table load_meta(const std::string& host_dir, meta_file_state* state)
{
    *state = meta_file_state{};
    int fd = open(join(host_dir, meta_file_name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    std::string text;
    bool read_ok = fstat(fd, &st) == 0 && read_whole(fd, st.st_size, &text);
    close(fd);
    if (!read_ok)
        return {};
    state->known = true;
    state->dev = st.st_dev;
    state->ino = st.st_ino;
    state->text = text;
    return parse_meta(text);
}

meta_table load_meta(const std::string& host_dir)
{
    meta_file_state unused;
    return load_meta(host_dir, &unused);
}

std::string meta_text(const meta_table& t)
{
    std::string text;
    for (const auto& [name, r] : t) {
        char line[160];
        std::snprintf(line, sizeof line, "%s %02X %04X %04X %lld %lld %llu\n", name.c_str(), r.attr, r.date, r.time,
                      static_cast<long long>(r.mtime_sec), static_cast<long long>(r.mtime_nsec),
                      static_cast<unsigned long long>(r.size));
        text += line;
    }
    return text;
}

static bool write_all(int fd, const char* data, size_t size, off_t at)
{
    size_t done = 0;
    while (done < size) {
        ssize_t w = pwrite(fd, data + done, size - done, at + static_cast<off_t>(done));
        if (w <= 0)
            return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

// Written through a temporary file, so that a reader never sees half of
// it and a full disk leaves the old file whole: five host calls.
static meta_write replace_meta(const std::string& path, const std::string& text, meta_file_state* state)
{
    std::string temp = path + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return meta_write::failed;
    struct stat st {};
    bool whole = write_all(fd, text.data(), text.size(), 0);
    bool statted = whole && fstat(fd, &st) == 0;
    close(fd);
    if (!whole || std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str()); // a full host disk: the old file stays whole, and what is known of it holds
        return meta_write::failed;
    }
    state->known = statted;
    state->dev = st.st_dev;
    state->ino = st.st_ino;
    state->text = statted ? text : std::string();
    return meta_write::replaced;
}

// The span of the known text that differs from text (of the same length)
// written into the known file: false when the host file is not the known
// one or the write did not go through (the file then holds the known text,
// as far as the host lets it be put back). Four host calls.
static bool rewrite_in_place(const std::string& path, const std::string& text, meta_file_state* state)
{
    const std::string& old = state->text;
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool same_file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == state->dev && st.st_ino == state->ino &&
                     static_cast<size_t>(st.st_size) == old.size();
    bool ok = same_file;
    if (same_file) {
        size_t first = 0, end = text.size();
        while (first < end && text[first] == old[first])
            first++;
        while (end > first && text[end - 1] == old[end - 1])
            end--;
        ok = write_all(fd, text.data() + first, end - first, static_cast<off_t>(first));
        if (!ok)
            write_all(fd, old.data() + first, end - first, static_cast<off_t>(first));
    }
    close(fd);
    if (ok)
        state->text = text;
    return ok;
}

meta_write store_meta(const std::string& host_dir, const meta_table& t, meta_file_state* state)
{
    std::string path = join(host_dir, meta_file_name);
    if (t.empty()) {
        unlink(path.c_str());
        *state = meta_file_state{};
        return meta_write::removed;
    }
    std::string text = meta_text(t);
    bool tried = state->known && state->text.size() == text.size();
    if (tried && rewrite_in_place(path, text, state))
        return meta_write::in_place;
    meta_write w = replace_meta(path, text, state);
    if (w == meta_write::failed && tried)
        state->known = false; // not the known file, or put back only as far as the host let it
    return w;
}

void save_meta(const std::string& host_dir, const meta_table& t)
{
    meta_file_state unknown;
    store_meta(host_dir, t, &unknown);
}

// ---- listings -------------------------------------------------------------

bool visible_kind(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode); }

// Visible host entries by DOS name, before the metadata is joined.
static std::map<std::string, host_item> scan_directory(const std::string& host_dir)
{
    std::map<std::string, host_item> found;
    DIR* d = opendir(host_dir.c_str());
    if (d == nullptr)
        return found;
    while (dirent* e = readdir(d)) {
        std::string host_name = e->d_name, name;
        if (!dos_name_of(host_name, &name))
            continue;
        host_item r{name, host_name, {}};
        if (lstat(join(host_dir, host_name).c_str(), &r.st) != 0)
            continue;
        if (!visible_kind(r.st))
            continue; // symbolic links and devices could lead outside the drive
        auto it = found.find(name);
        bool better = it == found.end() || host_name == name ||
                      (it->second.host_name != name && host_name < it->second.host_name);
        if (better)
            found[name] = r;
    }
    closedir(d);
    return found;
}

std::vector<host_item> scan_items(const std::string& host_dir)
{
    std::vector<host_item> items;
    for (auto& [name, r] : scan_directory(host_dir))
        items.push_back(std::move(r));
    return items; // the map's order is the byte order of the names
}

host_entry entry_of(const std::string& name, const std::string& host_name, const struct stat& st,
                    const meta_table& meta)
{
    host_entry e;
    e.name = name;
    e.host_name = host_name;
    e.is_dir = S_ISDIR(st.st_mode);
    e.size = e.is_dir ? 0 : static_cast<uint32_t>(std::min<uint64_t>(st.st_size, 0xFFFFFFFFu));
    e.attr = e.is_dir ? 0x10 : ((st.st_mode & S_IWUSR) ? 0x20 : 0x21);
    auto it = meta.find(name);
    if (it == meta.end()) {
        dos_words_of(st.st_mtim.tv_sec, &e.date, &e.time);
        return e;
    }
    const meta_record& m = it->second;
    e.attr = static_cast<uint8_t>(e.is_dir ? ((m.attr & ~0x08) | 0x10) : (m.attr & ~0x18));
    bool current = e.is_dir || (m.mtime_sec == st.st_mtim.tv_sec && m.mtime_nsec == st.st_mtim.tv_nsec &&
                                m.size == static_cast<uint64_t>(st.st_size));
    if (current) {
        e.date = m.date;
        e.time = m.time;
    } else {
        dos_words_of(st.st_mtim.tv_sec, &e.date, &e.time); // changed behind the sim: the host's time
    }
    return e;
}

std::vector<host_entry> list_directory(const std::string& host_dir)
{
    std::map<std::string, host_item> raw = scan_directory(host_dir);
    meta_table meta = load_meta(host_dir);
    std::vector<host_entry> out;
    for (const auto& [name, r] : raw)
        out.push_back(entry_of(name, r.host_name, r.st, meta));
    return out; // the map's order is the byte order of the names
}

bool find_host_entry(const std::string& host_dir, const std::string& name, host_entry* out)
{
    std::map<std::string, host_item> raw = scan_directory(host_dir);
    auto it = raw.find(name);
    if (it == raw.end())
        return false;
    *out = entry_of(name, it->second.host_name, it->second.st, load_meta(host_dir));
    return true;
}

// ---- recording, for tools ---------------------------------------------------

void record_entry(const std::string& host_dir, const std::string& name, uint8_t attr, uint16_t date, uint16_t time)
{
    std::map<std::string, host_item> raw = scan_directory(host_dir);
    auto it = raw.find(name);
    if (it == raw.end())
        return;
    meta_record r;
    r.attr = attr;
    r.date = date;
    r.time = time;
    r.mtime_sec = it->second.st.st_mtim.tv_sec;
    r.mtime_nsec = it->second.st.st_mtim.tv_nsec;
    r.size = static_cast<uint64_t>(it->second.st.st_size);
    meta_table t = load_meta(host_dir);
    t[name] = r;
    save_meta(host_dir, t);
}

void forget_entry(const std::string& host_dir, const std::string& name)
{
    meta_table t = load_meta(host_dir);
    if (t.erase(name))
        save_meta(host_dir, t);
}

} // namespace sim
