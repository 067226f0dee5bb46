// Replay of a write log onto host directories.
#include "tools/replay/write_log_replay.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace replay {

namespace fs = std::filesystem;

static bool hex_bytes(const std::string& hex, std::string* out)
{
    if (hex.size() % 2 != 0)
        return false;
    out->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        *out += static_cast<char>(hi << 4 | lo);
    }
    return true;
}

bool parse_line(const std::string& line, change* out)
{
    std::istringstream in(line);
    change c;
    std::string number, hex, extra;
    if (!(in >> c.op >> c.path))
        return false;
    if (c.op == "write") {
        if (!(in >> number >> hex) || !hex_bytes(hex, &c.bytes))
            return false;
    } else if (c.op == "truncate") {
        if (!(in >> number))
            return false;
    } else if (c.op == "rename") {
        if (!(in >> c.new_path))
            return false;
    } else if (c.op != "create" && c.op != "delete" && c.op != "mkdir" && c.op != "rmdir") {
        return false;
    }
    if (in >> extra)
        return false;
    if (!number.empty()) {
        if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 19)
            return false;
        c.number = std::stoull(number);
    }
    *out = c;
    return true;
}

bool read_log(const std::string& path, std::vector<change>* out, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    std::string line;
    for (int n = 1; std::getline(in, line); n++) {
        change c;
        if (!parse_line(line, &c)) {
            *error = path + ":" + std::to_string(n) + ": not a change";
            return false;
        }
        out->push_back(c);
    }
    return true;
}

// The host path of a DOS path on drives.
static bool host_path(const std::string& dos, const std::map<char, std::string>& drives, fs::path* out)
{
    if (dos.size() < 3 || dos[1] != ':' || dos[2] != '\\' || !drives.count(dos[0]))
        return false;
    fs::path p = drives.at(dos[0]);
    std::string rest = dos.substr(3);
    for (size_t i = 0; i < rest.size();) {
        size_t j = rest.find('\\', i);
        std::string part = rest.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (part.empty() || part == "." || part == "..")
            return false;
        p /= part;
        i = j == std::string::npos ? rest.size() : j + 1;
    }
    *out = p;
    return true;
}

static bool apply_one(const change& c, cut how, const std::map<char, std::string>& drives, std::string* error)
{
    if (how == cut::none)
        return true;
    fs::path p, q;
    if (!host_path(c.path, drives, &p) || (c.op == "rename" && !host_path(c.new_path, drives, &q))) {
        *error = c.path + ": not on a replayed drive";
        return false;
    }
    std::error_code ec;
    if (c.op == "create") {
        std::ofstream(p, std::ios::binary | std::ios::trunc);
    } else if (c.op == "write") {
        size_t n = how == cut::half ? c.bytes.size() / 2 : c.bytes.size();
        std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
        if (!f) {
            *error = c.path + ": write to a file that is not there";
            return false;
        }
        f.seekp(0, std::ios::end);
        if (static_cast<unsigned long long>(f.tellp()) < c.number) {
            f.close();
            fs::resize_file(p, c.number, ec);
            f.open(p, std::ios::binary | std::ios::in | std::ios::out);
        }
        f.seekp(static_cast<std::streamoff>(c.number));
        f.write(c.bytes.data(), static_cast<std::streamsize>(n));
    } else if (c.op == "truncate") {
        fs::resize_file(p, c.number, ec);
    } else if (c.op == "delete") {
        fs::remove(p, ec);
    } else if (c.op == "rename") {
        fs::rename(p, q, ec);
    } else if (c.op == "mkdir") {
        fs::create_directory(p, ec);
    } else if (c.op == "rmdir") {
        fs::remove(p, ec);
    }
    if (ec) {
        *error = c.op + " " + c.path + ": " + ec.message();
        return false;
    }
    return true;
}

bool apply(const std::vector<change>& changes, size_t count, cut last, const std::map<char, std::string>& drives,
           std::string* error)
{
    for (size_t i = 0; i < count && i < changes.size(); i++)
        if (!apply_one(changes[i], cut::whole, drives, error))
            return false;
    if (count < changes.size())
        return apply_one(changes[count], last, drives, error);
    return true;
}

} // namespace replay
