// Replay of a simulated PC's write log (see sim/kernel/write_log.h) onto
// host directories standing for drives: the first N changes whole, the next
// one whole, not at all or half (a write that stores the first half of its
// bytes), as a power cut could leave them. Host only.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace replay {

struct change {
    std::string op;                // create, write, truncate, delete, rename, mkdir, rmdir
    std::string path;              // "C:\DIR\NAME"
    std::string new_path;          // rename only
    unsigned long long number = 0; // write: offset; truncate: length
    std::string bytes;             // write only
};

enum class cut { whole, none, half };

// The changes of a log; false (with error set to the line) for a line that
// is none of the seven forms.
bool read_log(const std::string& path, std::vector<change>* out, std::string* error);
bool parse_line(const std::string& line, change* out);

// Applies changes[0 .. count - 1] whole, then changes[count] (when there is
// one) as last says, onto drives: letter -> host directory. Host names are
// the DOS names. False with error set when a change cannot be applied.
bool apply(const std::vector<change>& changes, size_t count, cut last, const std::map<char, std::string>& drives,
           std::string* error);

} // namespace replay
