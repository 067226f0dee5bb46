// Fuzz target: reading an existing catalog. The input holds the eight files
// (each a 16-bit little-endian length and its bytes, in the order of the
// set); the installer's open_existing_catalog, pac show (which runs the
// layout check and reads every record) and the rule lookup read them. The
// catalog's ERROR with exit code 5 is an accepted outcome.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalog/catalog.h"
#include "engine/engine.h"
#include "engine/harness.h"
#include "install/os_layer.h"
#include "platform/runtime.h"
#include "tests/support/sim_fixture.h"
#include "tools/pac/subcommands.h"

namespace fs = std::filesystem;

namespace {

void unpack(const uint8_t* data, size_t size, const fs::path& dir)
{
    size_t at = 0;
    for (uint16_t i = 0; i < catalog_file_count; i++) {
        size_t n = 0;
        if (at + 2 <= size) {
            n = data[at] | data[at + 1] << 8;
            at += 2;
        }
        n = n < size - at ? n : size - at;
        std::ofstream(dir / (catalog_files[i].name + 1), std::ios::binary)
            .write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(n));
        at += n;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fs::path dir = test::make_temp_dir("velmora-fuzz-catalog");
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr; // what pac prints; reports go to stderr
    (void)quiet;
    unpack(data, size, dir);
    {
        test::sim_fixture sim(test::drive_c_on(dir));
        sim.run_as_program([] {
            engine_forget();
            rt_copy_text(install_dir, sizeof install_dir, "C:");
            if (init_engine(10, 32, 4) == 0)
                open_existing_catalog();
        });
        engine_forget();
    }
    std::string d = dir.string();
    char show[] = "show", rule[] = "rule", file[] = "F:\\ZEM\\SUB\\X.EXE";
    char* show_args[] = {show, d.data(), nullptr};
    char* rule_args[] = {rule, d.data(), file, nullptr};
    pac::show_command(2, show_args);
    engine_forget();
    pac::rule_command(3, rule_args);
    engine_forget();
    return 0;
}
