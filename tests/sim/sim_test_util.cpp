// Helpers of the simulated PC's tests.
#include "tests/sim/sim_test_util.h"
#include "tests/support/sim_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace simtest {

temp_dir::temp_dir() : dir(test::make_temp_dir("velmora-sim")) {}

temp_dir::~temp_dir()
{
    std::error_code ec;
    // The error_code form does not throw on a failed removal, which in a destructor would end the
    // program.
    fs::remove_all(dir, ec);
}

fs::path temp_dir::sub(const std::string& name) const
{
    fs::path p = dir / name;
    // Makes missing parents too, so "f/USERS/BOB" works in one call, and a directory already there
    // is accepted.
    fs::create_directories(p);
    return p;
}

void write_host(const fs::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string read_host(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

sim::drive_desc drive(char letter, const fs::path& dir, sim::drive_kind kind)
{
    sim::drive_desc d;
    d.letter = letter;
    d.dir = dir.string();
    d.kind = kind;
    return d;
}

sim::machine_desc machine(const std::vector<sim::drive_desc>& drives)
{
    sim::machine_desc m;
    for (const sim::drive_desc& d : drives)
        m.drives[d.letter] = d;
    // The list must not be empty, as the first drive becomes the current one.
    m.drive = drives.front().letter;
    m.clock = "1995-06-14 18:05:00";
    return m;
}

std::vector<std::string> search_names(const char* pattern, uint16_t attr, int16_t* first)
{
    static search_record* record = nullptr;
    static far_ptr where;
    // Each test program has its own memory: take a record from it each time.
    record = static_cast<search_record*>(conventional_alloc(sizeof(search_record), &where));
    // Has to precede the find calls, which leave each match in this record. It stays the transfer
    // area after the return, so a caller with its own record must set it again.
    dos_set_dta(where);
    std::vector<std::string> names;
    int16_t err = dos_find_first(pattern, attr);
    if (first)
        *first = err;
    // Any error ends the list; only the find first result reaches the caller, through first.
    while (err == 0) {
        names.push_back(search_name(record));
        err = dos_find_next();
    }
    return names;
}

int16_t open_close(const char* path, uint8_t mode)
{
    uint16_t h = 0;
    int16_t err = dos_open(path, mode, &h);
    if (err == 0)
        dos_close(h);
    return err;
}

int16_t write_dos(const char* path, const std::string& content)
{
    uint16_t h = 0, n = 0;
    if (int16_t err = dos_create(path, 0, &h))
        return err;
    // The length is passed in 16 bits, so content must stay within 65535 bytes.
    int16_t err = dos_write(h, content.data(), static_cast<uint16_t>(content.size()), &n);
    dos_close(h);
    return err;
}

std::string host_snapshot(const fs::path& dir)
{
    std::vector<std::string> lines;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string line = fs::relative(e.path(), dir).string();
        if (e.is_regular_file())
            line += " " + std::to_string(e.file_size()) + " " + read_host(e.path());
        lines.push_back(line);
    }
    // Directory iteration has no fixed order; sorting makes two snapshots of an unchanged tree
    // equal.
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

} // namespace simtest
