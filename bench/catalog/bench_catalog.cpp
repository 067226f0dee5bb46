// Benchmark of catalog creation on a full volume: a drive of three levels of
// directories (39 x 39 x 39 by default, about 60,000) is registered by
// create_catalog on the simulated PC; prints the time (wall and processor)
// and the engine traffic of the registrations. On a terminal, standard error
// shows how far the walk got.
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "catalog/catalog.h"
#include "engine/engine.h"
#include "install/installer.h"
#include "install/os_layer.h"
#include "install/walker.h"
#include "platform/dos.h"
#include "sim/machine/process.h"
#include "tools/common/arguments.h"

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

int paths_width;

// Registers the paths of the tree in the order the walk meets them, without
// the walk: what registration alone costs.
void register_tree(const char* parent, int depth)
{
    if (depth == 0)
        return;
    for (int i = 0; i < paths_width; i++) {
        // Three levels deep: far below the 127 characters of a path.
        std::string path =
            std::string(parent[1] == '\0' ? "" : parent) + "\\D" + (i < 10 ? "0" : "") + std::to_string(i);
        register_directory(path.c_str());
        register_tree(path.c_str(), depth - 1);
    }
}

void register_without_walk()
{
    std::strcpy(install_dir, "F:\\ZEM");
    dos_mkdir(install_dir);
    report_engine_error(init_engine(10, 32, 4));
    change_directory(install_dir);
    create_catalog_files();
    begin_directory_cache();
    register_directory("\\");
    register_directory("\\ZEM");
    begin_directory_walk();
    register_tree("\\", 3);
    end_directory_walk();
    end_directory_cache();
    close_catalog_files();
}

void walk_only_callback(const char*, const char*) {}

// The same walk without registrations: what the directory searches cost.
void walk_drive() { walk_tree("\\", nullptr, nullptr, walk_only_callback, nullptr); }

void usage(FILE* to)
{
    std::fprintf(to, "usage: bench_catalog [WIDTH [plain|walk|paths|paths-plain]]\n"
                     "       bench_catalog -h | --help\n"
                     "\n"
                     "Builds a drive of three levels of directories, WIDTH of them in each\n"
                     "(default 39: about 60,000), under TMPDIR and creates the catalog on it on\n"
                     "the simulated PC; prints the time and the engine's DOS calls of the\n"
                     "registrations.\n"
                     "\n"
                     "  WIDTH        directories a level, 1 to 200\n"
                     "  plain        registers without the directory cache (hours at full size)\n"
                     "  walk         only walks the drive: what the directory searches cost\n"
                     "  paths        registers the tree's paths in walk order without walking\n"
                     "  paths-plain  the same without the cache\n"
                     "\n"
                     "Exit code: the creation's own (0 done, 5 an engine error); 2 a wrong command line.\n");
}

// The command line is whole: a width of 1 to 200, one known mode.
bool arguments_usable(int argc, char** argv)
{
    if (argc > 3)
        return false;
    if (argc > 1) {
        char* end = nullptr;
        long w = std::strtol(argv[1], &end, 10);
        if (end == argv[1] || *end != '\0' || w < 1 || w > 200)
            return false;
    }
    if (argc > 2)
        for (const char* mode : {"plain", "walk", "paths", "paths-plain"})
            if (std::strcmp(argv[2], mode) == 0)
                return true;
    return argc <= 2;
}

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Wraps the change-directory service so that every so many calls the
// directories entered so far show on standard error (the walk enters each
// directory with one call and leaves it with another).
void show_progress(sim::pc& pc, long dirs)
{
    if (!isatty(2))
        return;
    auto inner = pc.dos_service[0x3B];
    auto calls = std::make_shared<long>(0);
    pc.dos_service[0x3B] = [inner, calls, dirs](regs& r) {
        inner(r);
        if (++*calls % 4096 == 0)
            std::fprintf(stderr, "\r%ld of %ld directories", std::min(*calls / 2, dirs), dirs);
    };
}

} // namespace

int main(int argc, char** argv)
{
    if (tools::help_asked(argc, argv)) {
        usage(stdout);
        return 0;
    }
    if (!arguments_usable(argc, argv)) {
        std::fprintf(stderr, "bench_catalog: WIDTH is 1 to 200, the mode plain, walk, paths or paths-plain\n");
        usage(stderr);
        return 2;
    }
    int width = argc > 1 ? std::atoi(argv[1]) : 39;
    // A second argument "plain" registers without the cache (hours at full
    // size), "walk" only walks the drive.
    bool plain = argc > 2 && std::strcmp(argv[2], "plain") == 0;
    bool walk = argc > 2 && std::strcmp(argv[2], "walk") == 0;
    // "paths" registers the tree's paths in walk order without walking (and
    // "paths-plain" without the cache).
    bool paths = argc > 2 && std::strncmp(argv[2], "paths", 5) == 0;
    plain = plain || (argc > 2 && std::strcmp(argv[2], "paths-plain") == 0);
    paths_width = width;
    fs::path root = fs::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()));
    fs::create_directories(root / "F");
    long dirs = 0;
    if (paths)
        dirs = width + width * width + width * width * width;
    else
        dirs = make_tree(root / "F", width, 3);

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
    directory_cache_enabled = !plain;
    const uint8_t services[] = {0x3B, 0x3D, 0x3E, 0x3F, 0x40, 0x42, 0x4E, 0x4F};
    for (uint8_t ah : services) {
        sim::fault count;
        count.service = ah;
        count.nth = 0xFFFFFFFF; // never fires: only counts
        pc.faults.push_back(count);
    }

    show_progress(pc, dirs);
    double cpu_start = cpu_seconds();
    auto start = std::chrono::steady_clock::now();
    sim::run_result r = sim::run_host_program(pc, "BENCH", "",
                                              walk    ? walk_drive
                                              : paths ? register_without_walk
                                                      : create_on_drive);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu = cpu_seconds() - cpu_start;
    if (isatty(2))
        std::fprintf(stderr, "\r%ld of %ld directories\n", dirs, dirs);

    std::printf("catalog %s: %ld directories below the root, %s registration: %.2f s (processor %.2f s), exit "
                "code %d\n",
                paths ? "registration of the paths without a walk" : "creation", dirs,
                walk    ? "no"
                : plain ? "plain"
                        : "indexed",
                seconds, cpu, r.code);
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
