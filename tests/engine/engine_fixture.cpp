// The engine test fixture.
#include "tests/engine/engine_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/check/check.h"

namespace engine_test {

std::string hex(const bytes& b)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s.push_back(digits[c >> 4]);
        s.push_back(digits[c & 15]);
    }
    return s;
}

bytes unhex(const std::string& s)
{
    bytes b;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return b;
}

bytes key2(int k) { return bytes{static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k)}; }

uint16_t u16(const bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8)); }

uint32_t u32(const bytes& b, size_t at) { return u16(b, at) | (static_cast<uint32_t>(u16(b, at + 2)) << 16); }

void engine_fixture::SetUp()
{
    engine_forget();
    ASSERT_EQ(init_engine(10, 32, 4), 0);
}

void engine_fixture::TearDown() { engine_forget(); }

std::string engine_fixture::host_path(const std::string& name) const
{
    for (const auto& entry : std::filesystem::directory_iterator(sim.root())) {
        std::string n = entry.path().filename().string();
        if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
            }))
            return entry.path().string();
    }
    return (sim.root() / name).string();
}

bytes engine_fixture::file_bytes(const std::string& name) const
{
    std::ifstream in(host_path(name), std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void engine_fixture::put_file_bytes(const std::string& name, const bytes& b) const
{
    std::ofstream out(host_path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::vector<std::string> engine_fixture::check(const std::string& name, bool after_fault) const
{
    engine_check::options o;
    o.after_fault = after_fault;
    std::vector<std::string> lines;
    for (const engine_check::finding& f : engine_check::check_file(host_path(name), o))
        lines.push_back(engine_check::describe(f));
    return lines;
}

} // namespace engine_test
