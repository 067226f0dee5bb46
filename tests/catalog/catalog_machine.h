// A machine for catalog tests: one drive (a NetWare drive F or a local drive
// C) on a fresh host directory, the catalog probe program run on it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/machine/process.h"
#include "tests/support/sim_fixture.h"

namespace catalog_test {

namespace fs = std::filesystem;

class catalog_machine {
public:
    // netware: drive F of server ONE, label SYS; otherwise drive C with label.
    explicit catalog_machine(bool netware = true, const std::string& label = "SYS");
    ~catalog_machine();

    fs::path drive_root() const { return root / "drive"; }
    fs::path zem() const { return drive_root() / "ZEM"; }
    void make_dirs(const std::vector<std::string>& paths); // "DATA/LEDGER" ...

    // Runs a probe entry ("create", "dump" ...) with its tail words.
    sim::run_result probe(const std::string& entry, const std::string& tail = "");
    std::string output() const { return fx ? fx->output : std::string(); }
    void clear_output()
    {
        if (fx)
            fx->output.clear();
    }

    sim::machine_desc desc;
    fs::path root;

private:
    std::unique_ptr<test::sim_fixture> fx;
};

// The bytes of a file.
std::string file_bytes(const fs::path& p);
// The lines of a text that begin with prefix.
std::vector<std::string> lines_with(const std::string& text, const std::string& prefix);

} // namespace catalog_test
