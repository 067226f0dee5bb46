// Benchmark of catalog creation on a full volume: a drive of three levels of
// directories (39 x 39 x 39 by default, about 60,000) is registered by
// create_catalog on the simulated PC; prints the time and the engine traffic
// of the registrations.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "catalog/catalog.h"
#include "engine/engine.h"
#include "install/os_layer.h"
#include "platform/dos.h"
#include "platform/sim/process.h"

namespace fs = std::filesystem;

namespace {

// Lays out width^depth leaves under root, named D00..; returns the number of directories.
long make_tree(const fs::path& root, int width, int depth)
{
    if (depth == 0)
        return 0;
    long count = 0;
    for (int i = 0; i < width; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "D%02d", i);
        fs::create_directory(root / name);
        count += 1 + make_tree(root / name, width, depth - 1);
    }
    return count;
}

void create_on_drive()
{
    std::strcpy(install_dir, "F:\\ZEM");
    dos_mkdir(install_dir);
    report_engine_error(init_engine(10, 32, 4));
    change_directory(install_dir);
    char id[] = "bench";
    create_catalog(id, 6);
    close_catalog_files();
}

} // namespace

int main(int argc, char** argv)
{
    int width = argc > 1 ? std::atoi(argv[1]) : 39;
    bool plain = argc > 2 && std::strcmp(argv[2], "plain") == 0;
    fs::path root = fs::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()));
    fs::create_directories(root / "F");
    long dirs = make_tree(root / "F", width, 3);

    sim::machine_desc m;
    sim::drive_desc f;
    f.letter = 'F';
    f.dir = (root / "F").string();
    f.kind = sim::drive_kind::network;
    f.server = "ONE";
    f.label = "SYS";
    m.drives = {{'F', f}};
    m.drive = 'F';
    m.clock = "1995-06-14 18:05:00";
    sim::pc pc(m);
    pc.console_out = [](const char* text, size_t n) { std::fwrite(text, 1, n, stdout); };
    directory_index_enabled = !plain;
    const uint8_t services[] = {0x3B, 0x3D, 0x3E, 0x3F, 0x40, 0x42, 0x4E, 0x4F};
    for (uint8_t ah : services) {
        sim::fault count;
        count.service = ah;
        count.nth = 0xFFFFFFFF; // never fires: only counts
        pc.faults.push_back(count);
    }

    auto start = std::chrono::steady_clock::now();
    sim::run_result r = sim::run_host_program(pc, "BENCH", "", create_on_drive);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("catalog creation: %ld directories below the root, %s registration: %.2f s, exit code %d\n", dirs,
                plain ? "plain" : "indexed", seconds, r.code);
    std::printf("record reads while probing: %lu, key-17 lookups while probing: %lu\n",
                static_cast<unsigned long>(directory_counters.record_reads),
                static_cast<unsigned long>(directory_counters.key_lookups));
    std::printf("DOS calls:");
    for (const sim::fault& f : pc.faults)
        std::printf(" %02Xh %lu", f.service, static_cast<unsigned long>(f.seen));
    std::printf("\n");
    std::error_code ec;
    fs::remove_all(root, ec);
    return r.code;
}
