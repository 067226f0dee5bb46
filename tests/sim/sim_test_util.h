// Helpers of the simulated PC's tests: temporary host trees, machines with
// several drives, host files, directory listings through 4Eh/4Fh.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "sim/machine/machine.h"

namespace simtest {

namespace fs = std::filesystem;

// A host directory that lives as long as the object.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const fs::path& path() const { return dir; }
    // A subdirectory, made if missing.
    fs::path sub(const std::string& name) const;

private:
    fs::path dir;
};

// Writes a host file with the content.
void write_host(const fs::path& path, const std::string& content);
std::string read_host(const fs::path& path);

// A drive of the given kind standing on dir.
sim::drive_desc drive(char letter, const fs::path& dir, sim::drive_kind kind = sim::drive_kind::fixed);

// A machine with the drives, current drive the first, clock fixed.
sim::machine_desc machine(const std::vector<sim::drive_desc>& drives);

// Names a search finds, in order; *first gets find first's result.
std::vector<std::string> search_names(const char* pattern, uint16_t attr, int16_t* first = nullptr);

// Opens and closes a file through the DOS services: the open's result.
int16_t open_close(const char* path, uint8_t mode);
// Creates a file with the content through the DOS services: 0 or the error.
int16_t write_dos(const char* path, const std::string& content);

// Every host entry below dir with its size, as one text (to see that
// nothing changed).
std::string host_snapshot(const fs::path& dir);

} // namespace simtest
