// The simulated PC of pac's catalog subcommands.
#include "tools/pac/catalog_machine.h"

#include <cstdio>
#include <filesystem>

#include "catalog/catalog.h"
#include "catalog/criteria_stack.h"
#include "engine/engine.h"
#include "sim/machine/machine.h"
#include "sim/machine/process.h"

namespace pac {

namespace {

const char* command_name;
bool opened;

void open_catalog_files()
{
    opened = false;
    if (init_engine(10, 32, 4) != 0)
        return;
    for (uint16_t i = 0; i < catalog_file_count; i++) {
        std::string name = std::string("C:") + catalog_files[i].name;
        if (open_file(catalog_files[i].number, name.c_str(), catalog_mode_fixed) != 0) {
            std::fprintf(stderr, "pac %s: %s does not open: %s\n", command_name, catalog_files[i].name + 1,
                         engine_error_text(engine_error));
            return;
        }
    }
    opened = true;
}

void close_catalog()
{
    for (uint16_t i = 0; i < catalog_file_count; i++)
        close_file(catalog_files[i].number, 0);
}

} // namespace

int with_catalog(const std::string& dir, const char* command, const std::function<void()>& fn)
{
    command_name = command;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::fprintf(stderr, "pac %s: %s is not a directory\n", command, dir.c_str());
        return 2;
    }
    sim::machine_desc m;
    sim::drive_desc c;
    c.letter = 'C';
    c.dir = std::filesystem::absolute(dir).string();
    m.drives = {{'C', c}};
    m.drive = 'C';
    sim::pc p(m);
    p.console_out = [](const char* text, size_t n) { std::fwrite(text, 1, n, stdout); };
    sim::run_result r = sim::run_host_program(p, "PAC", "", [&] {
        open_catalog_files();
        if (!opened)
            return;
        require_whole_catalog_layout();
        fn();
        close_catalog();
    });
    // The run's memory went with it (its end may have been the catalog's
    // fatal report): so did the rule stack it built.
    forget_rule_stack();
    std::fflush(stdout);
    if (r.end == sim::run_end::exited && r.code != 0)
        return r.code;
    return opened ? 0 : 2;
}

} // namespace pac
