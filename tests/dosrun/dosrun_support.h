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

struct machine {
    std::filesystem::path root;
    machine();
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
