// Runs of build/bin/dosrun on a machine laid out by a test: a temporary
// folder with machine.ini and a folder per drive.
#pragma once

#include <filesystem>
#include <string>

namespace dosrun_test {

struct result {
    int code = -1;
    std::string out, err;
};

// A temporary folder, removed with everything in it at the end of its scope.
struct scratch_dir {
    std::filesystem::path path;
    explicit scratch_dir(const std::string& prefix);
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
};

struct machine {
    scratch_dir scratch{"dosrun"};
    std::filesystem::path root = scratch.path;
    // Writes machine.ini (the text as given) and makes each drive's folder.
    void describe(const std::string& ini, std::initializer_list<const char*> folders);
    // dosrun with the arguments (words separated by blanks) on this machine.
    result run(const std::string& args) const;
    // A probe program copied into a drive's folder.
    void add_probe(const char* folder, const char* name) const;
};

std::string read_file(const std::filesystem::path& p);
// The output (standard output and error) of an mtools command line.
std::string mtools(const std::string& command);

} // namespace dosrun_test
