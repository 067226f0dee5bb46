// Case folding of the simulated PC (host only): ASCII letters only, as DOS
// folds names; every other byte stays as it is.
#pragma once

#include <string>

namespace sim {

inline char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string upper(std::string s)
{
    for (char& c : s)
        c = upper_char(c);
    return s;
}

inline std::string lower(std::string s)
{
    for (char& c : s)
        c = lower_char(c);
    return s;
}

} // namespace sim
