// DOS names to host paths: drive, current directory, "." and "..", 8.3
// components matched without regard to case. A resolved path never leaves
// the host directory that stands for its drive: ".." stops at the root and
// symbolic links are not followed (the host folders show none).
#include "sim/kernel/internal.h"

namespace sim {

// A name is an ASCIZ string of at most this many bytes, its NUL included.
// The services read 128 bytes at most, so a name that fills them has no NUL
// and is refused whole rather than taken for the shorter name it begins with.
constexpr size_t dos_name_bytes = 128;

static bool separator(char c) { return c == '\\' || c == '/'; }

static std::vector<std::string> split_path(const std::string& s)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (separator(c)) {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

std::string dos_join(const std::string& dir, const std::string& name)
{
    if (name.empty())
        return dir;
    return dir == "\\" ? "\\" + name : dir + "\\" + name;
}

// The drive a name starts with ("X:"), or the current drive.
static uint8_t drive_of(pc& p, const std::string& name, std::string* rest)
{
    if (name.size() >= 2 && name[1] == ':') {
        char c = name[0];
        *rest = name.substr(2);
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c - 'A') : 0xFF;
    }
    *rest = name;
    return p.dos.current_drive;
}

// The components from the root that a path names: 0 or 3.
static int16_t components_of(pc& p, uint8_t d, const std::string& rest, bool wild, std::vector<std::string>* out)
{
    std::vector<std::string> comps;
    if (rest.empty() || !separator(rest[0]))
        comps = split_path(p.dos.drives[d].cwd);
    std::vector<std::string> given = split_path(rest);
    for (size_t i = 0; i < given.size(); i++) {
        const std::string& g = given[i];
        if (g == ".")
            continue;
        if (g == "..") {
            if (comps.empty())
                return dos_err_path_not_found;
            comps.pop_back();
            continue;
        }
        std::string n;
        if (!normalise_component(g, wild && i + 1 == given.size(), &n))
            return dos_err_path_not_found;
        comps.push_back(n);
    }
    *out = comps;
    return 0;
}

// Walks directory components from a host root to the listing of the last
// one: false when one is missing (a missing root is found missing by what
// looks into it).
static bool walk_dirs(pc& p, const std::string& root, const std::vector<std::string>& dirs, size_t n, int* dir)
{
    int id = p.dos.volume.root(root);
    for (size_t i = 0; i < n && id >= 0; i++)
        id = p.dos.volume.child(id, dirs[i]);
    *dir = id;
    return id >= 0 || n == 0;
}

int dir_listing_of(pc& p, uint8_t d, const std::string& dos_dir)
{
    std::string root;
    if (drive_ready(p, d, &root))
        return -1;
    std::vector<std::string> dirs = split_path(dos_dir);
    int dir = -1;
    return walk_dirs(p, root, dirs, dirs.size(), &dir) ? dir : -1;
}

static void locate_root(uint8_t d, const std::string& root, dos_location* out)
{
    out->dir = -1; // the root has no parent
    out->dos_dir = "\\";
    out->host_dir = root;
    out->name.clear();
    out->exists = true;
    out->entry = host_entry{};
    out->entry.is_dir = true;
    out->entry.attr = attr_directory;
    out->host_path = root;
    out->dos_path = std::string(1, static_cast<char>('A' + d)) + ":\\";
}

int16_t locate(pc& p, const std::string& name, bool wild, dos_location* out)
{
    if (name.size() >= dos_name_bytes)
        return dos_err_path_not_found;
    std::string rest, root;
    uint8_t d = drive_of(p, name, &rest);
    if (d == 0xFF)
        return dos_err_invalid_drive;
    if (int16_t err = drive_ready(p, d, &root))
        return err;
    std::vector<std::string> comps;
    if (int16_t err = components_of(p, d, rest, wild, &comps))
        return err;
    out->drive = d;
    if (comps.empty()) {
        locate_root(d, root, out);
        return 0;
    }
    if (!walk_dirs(p, root, comps, comps.size() - 1, &out->dir))
        return dos_err_path_not_found;
    out->host_dir = out->dir >= 0 ? p.dos.volume.path(out->dir) : root;
    out->dos_dir = "\\";
    for (size_t i = 0; i + 1 < comps.size(); i++)
        out->dos_dir = dos_join(out->dos_dir, comps[i]);
    out->name = comps.back();
    out->exists = !has_wildcards(out->name) && p.dos.volume.find(out->dir, out->name, &out->entry);
    out->host_path = out->host_dir + "/" + (out->exists ? out->entry.host_name : out->name);
    out->dos_path = std::string(1, static_cast<char>('A' + d)) + ":" + dos_join(out->dos_dir, out->name);
    return 0;
}

int16_t resolve_path(pc& p, const std::string& name, std::string* dos_path, std::string* host_path)
{
    dos_location loc;
    if (int16_t err = locate(p, name, false, &loc))
        return err;
    *dos_path = loc.dos_path;
    *host_path = loc.host_path;
    return 0;
}

bool host_file_exists(pc& p, const std::string& host_path) { return p.dos.volume.regular_file(host_path); }

} // namespace sim
