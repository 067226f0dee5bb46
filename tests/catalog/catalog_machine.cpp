// The catalog tests' machine.
#include "tests/catalog/catalog_machine.h"
#include "tests/support/sim_fixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace catalog_test {

namespace {

fs::path make_root() { return test::make_temp_dir("velmora-catalog"); }

void register_probe()
{
    static bool done = false;
    if (done)
        return;
    for (const char* e : {"create", "create-plain", "dump", "register", "rule", "report", "adversarial"})
        sim::register_program(std::string("catalog-") + e, "catalog_probe.so", e, "PROBE.EXE", 0x400);
    done = true;
}

} // namespace

catalog_machine::catalog_machine(bool netware, const std::string& label) : root(make_root())
{
    fs::create_directory(drive_root());
    sim::drive_desc d;
    d.letter = netware ? 'F' : 'C';
    d.dir = drive_root().string();
    d.kind = netware ? sim::drive_kind::network : sim::drive_kind::fixed;
    d.label = label;
    if (netware)
        d.server = "ONE";
    desc.drives = {{d.letter, d}};
    desc.drive = d.letter;
    desc.clock = "1995-06-14 18:05:00";
    desc.environment = {{"COMSPEC", "C:\\COMMAND.COM"}, {"TZ", "EST5EDT"}};
    register_probe();
}

catalog_machine::~catalog_machine()
{
    fx.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
}

void catalog_machine::make_dirs(const std::vector<std::string>& paths)
{
    for (const std::string& p : paths)
        fs::create_directories(drive_root() / p);
}

sim::run_result catalog_machine::probe(const std::string& entry, const std::string& tail)
{
    if (!fx)
        fx = std::make_unique<test::sim_fixture>(desc);
    return sim::run_program(fx->pc(), "catalog-" + entry, " " + tail);
}

std::string file_bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_with(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

} // namespace catalog_test
