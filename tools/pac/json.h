// A small JSON writer for pac's --json outputs: objects and arrays written
// in order, commas placed, texts escaped. Keys and values come as calls:
//   json j; j.open('{'); j.key("a"); j.number(1); j.close('}');
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pac {

class json {
public:
    void open(char bracket) // '{' or '['
    {
        separate();
        out += bracket;
        first.push_back(true);
    }
    void close(char bracket) // '}' or ']'
    {
        out += bracket;
        first.pop_back();
    }
    void key(const std::string& k)
    {
        separate();
        text_value(k);
        out += ':';
        after_key = true;
    }
    void text(const std::string& v)
    {
        separate();
        text_value(v);
    }
    void number(int64_t v)
    {
        separate();
        out += std::to_string(v);
    }
    void real(double v)
    {
        separate();
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.6g", v);
        out += buf;
    }
    void boolean(bool v)
    {
        separate();
        out += v ? "true" : "false";
    }
    void null()
    {
        separate();
        out += "null";
    }
    // Shorthands for one member of an object.
    void field(const std::string& k, const std::string& v) { key(k), text(v); }
    void field(const std::string& k, int64_t v) { key(k), number(v); }
    const std::string& str() const { return out; }

private:
    void separate()
    {
        if (after_key) {
            after_key = false;
            return;
        }
        if (!first.empty()) {
            if (!first.back())
                out += ',';
            first.back() = false;
        }
    }
    void text_value(const std::string& v)
    {
        out += '"';
        for (unsigned char c : v) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20 || c >= 0x7F) { // control bytes, and bytes of the PC's code page
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
        out += '"';
    }
    std::string out;
    std::vector<bool> first; // per open bracket: nothing written inside yet
    bool after_key = false;
};

} // namespace pac
