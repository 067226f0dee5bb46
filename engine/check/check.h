// The integrity checker of engine files: it reads a file itself and reports
// every way in which it differs from what a correct engine leaves behind.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/check/layout.h"

namespace engine_check {

struct finding {
    std::string file;    // the file's name as given
    int64_t offset = 0;  // file offset of the structure at fault
    std::string problem; // what was found and what was expected
};

struct options {
    // Accept what an interrupted operation may leave: nodes reachable only
    // through a right link (or not at all), free areas not yet in the
    // free-space index, space allocated but never written.
    bool after_fault = false;
    // Data positions of free areas handed out again and not yet written:
    // they may be missing from the free-space index.
    std::set<int32_t> handed_out;
};

std::vector<finding> check_image(const std::string& name, const image& f, const options& o);
// Reads the file at path; an unreadable file is one finding at offset 0.
std::vector<finding> check_file(const std::string& path, const options& o);

// "NAME: offset N: problem".
std::string describe(const finding& f);

} // namespace engine_check
