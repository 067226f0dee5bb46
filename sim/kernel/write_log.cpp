// The write log: a line per change to a file or folder (see write_log.h).
#include "sim/kernel/write_log.h"

#include <cstdio>

namespace sim {

void open_write_log(pc& p)
{
    if (p.machine.write_log.empty())
        return;
    p.write_log = std::fopen(p.machine.write_log.c_str(), "a");
    if (p.write_log == nullptr)
        std::fprintf(stderr, "sim: write log %s cannot be opened\n", p.machine.write_log.c_str());
}

void close_write_log(pc& p)
{
    if (p.write_log != nullptr)
        std::fclose(p.write_log);
    p.write_log = nullptr;
}

// Each line is flushed as it is made: a run that ends abruptly leaves every
// change it made in the log.
static void line(pc& p, const char* what, const std::string& path, const std::string& rest = "")
{
    if (p.write_log == nullptr)
        return;
    std::fprintf(p.write_log, "%s %s%s%s\n", what, path.c_str(), rest.empty() ? "" : " ", rest.c_str());
    std::fflush(p.write_log);
    p.write_log_lines++;
}

void log_create(pc& p, const std::string& path) { line(p, "create", path); }

void log_write(pc& p, const std::string& path, uint64_t offset, const uint8_t* data, uint32_t n)
{
    if (p.write_log == nullptr || n == 0)
        return;
    static const char digits[] = "0123456789abcdef";
    std::string rest = std::to_string(offset) + " ";
    rest.reserve(rest.size() + 2 * n);
    for (uint32_t i = 0; i < n; i++) {
        rest += digits[data[i] >> 4];
        rest += digits[data[i] & 15];
    }
    line(p, "write", path, rest);
}

void log_truncate(pc& p, const std::string& path, uint64_t length)
{
    line(p, "truncate", path, std::to_string(length));
}
void log_delete(pc& p, const std::string& path) { line(p, "delete", path); }
void log_rename(pc& p, const std::string& path, const std::string& new_path) { line(p, "rename", path, new_path); }
void log_mkdir(pc& p, const std::string& path) { line(p, "mkdir", path); }
void log_rmdir(pc& p, const std::string& path) { line(p, "rmdir", path); }

} // namespace sim
