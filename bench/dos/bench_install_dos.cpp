// bench_install_dos [--runs R] [--no-image] [COUNT...]: INSTALL.EXE in DOSBox
// (on a mounted folder and on a hard-disk image) and the host build on the
// simulated PC install onto the same trees of COUNT directories (default
// 1000 10000), interleaved, R runs each (default 3); prints the median wall
// time of each run and of the catalog's share (the run minus the same
// installation onto a drive without directories).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/dos/dos_machine.h"
#include "tests/dos/host_reference.h"
#include "tools/common/arguments.h"

namespace fs = std::filesystem;
using namespace dos_test;

namespace {

constexpr int fanout = 10;
constexpr char target_letter = 'C';
const char* const keys = "c\rabc\r"; // the target drive, the archive id
const std::vector<std::pair<std::string, std::string>> environment = {
    {"COMSPEC", "Z:\\COMMAND.COM"}, {"PATH", "Z:\\"}, {"TZ", "EST5EDT"}};

// count directories below root, breadth first, ten below each: \D00..\D09,
// \D00\E00.., host folders named as DOS shows them.
void make_tree(const fs::path& root, int count)
{
    fs::create_directories(root);
    std::vector<fs::path> level = {root};
    char prefix = 'D';
    int made = 0;
    while (made < count) {
        std::vector<fs::path> next;
        for (const fs::path& parent : level)
            for (int i = 0; i < fanout && made < count; i++, made++) {
                char name[8];
                std::snprintf(name, sizeof name, "%c%02d", prefix, i);
                next.push_back(parent / name);
                fs::create_directories(next.back());
            }
        level = std::move(next);
        prefix++;
    }
}

uintmax_t catalog_bytes(const fs::path& zem)
{
    uintmax_t sum = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(zem, ec))
        if (e.path().extension() == ".PAC")
            sum += e.file_size();
    return sum;
}

struct run_time {
    double seconds = -1;
    uintmax_t catalog = 0;
};

run_time dos_run(int count, bool image, int timeout)
{
    dos_machine m("bench-" + std::to_string(count) + (image ? "-image" : "-folder"), dos_kind::dosbox);
    const drive_spec a = diskette_drive();
    m.add_drive('A', a);
    std::string error;
    if (!unpack_image(dos_program("ZEMDIST.IMG"), m.dir('A'), &error)) {
        std::fprintf(stderr, "bench_install_dos: %s\n", error.c_str());
        std::exit(1);
    }
    drive_spec c;
    c.image = image;
    c.label = image ? "" : "DATA";
    m.add_drive(target_letter, c);
    m.current_drive = 'A';
    m.environment = environment;
    make_tree(m.dir(target_letter), count);
    dos_result r = m.run("INSTALL", std::string(keys), false, timeout);
    if (r.code != 0) {
        std::fprintf(stderr, "bench_install_dos: INSTALL in DOSBox ended with %d (%d directories%s)\n%s%s", r.code,
                     count, image ? ", image" : "", r.out.c_str(), r.err.c_str());
        return {};
    }
    return {r.seconds, catalog_bytes(m.dir(target_letter) / "ZEM")};
}

run_time host_run(int count)
{
    dos_machine scratch("bench-host-" + std::to_string(count), dos_kind::dosbox); // only its folder
    fs::path a = scratch.root / "a", target = scratch.root / "target";
    std::string error;
    if (!unpack_image(dos_program("ZEMDIST.IMG"), a, &error)) {
        std::fprintf(stderr, "bench_install_dos: %s\n", error.c_str());
        std::exit(1);
    }
    make_tree(target, count);
    sim::machine_desc d;
    sim::drive_desc sa;
    sa.letter = 'A';
    sa.dir = a.string();
    sa.kind = sim::drive_kind::floppy;
    sa.label = "ZEMDIST";
    d.drives['A'] = sa;
    sim::drive_desc st;
    st.letter = target_letter;
    st.dir = target.string();
    st.kind = sim::drive_kind::fixed;
    st.label = "DATA";
    d.drives[target_letter] = st;
    d.drive = 'A';
    d.environment = environment;
    auto t0 = std::chrono::steady_clock::now();
    host_result h = run_host(d, "install", keys);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (h.code != 0) {
        std::fprintf(stderr, "bench_install_dos: the host build ended with %d (%d directories)\n%s", h.code, count,
                     h.out.c_str());
        return {};
    }
    return {s, catalog_bytes(target / "ZEM")};
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct side {
    const char* name;
    std::vector<double> empty, full;
    uintmax_t catalog = 0;
};

void print_side(int count, const side& s)
{
    std::string runs;
    for (double t : s.full) {
        char one[24];
        std::snprintf(one, sizeof one, "%s%.2f", runs.empty() ? "" : " ", t);
        runs += one;
    }
    double full = median(s.full), empty = median(s.empty);
    std::printf("%6d  %-22s %9.2f %9.2f %10.2f  %10ju  %s\n", count, s.name, full, empty, full - empty, s.catalog,
                runs.c_str());
}

const char usage[] = "usage: bench_install_dos [--runs R] [--no-image] [COUNT...]\n"
                     "       bench_install_dos -h | --help\n"
                     "\n"
                     "INSTALL.EXE in DOSBox (on a mounted folder and on a hard-disk image) and the\n"
                     "host build on the simulated PC install onto the same trees of COUNT\n"
                     "directories each (default 1000 10000), interleaved; prints the median wall\n"
                     "time of each run and of the catalog's share (the run minus the same\n"
                     "installation onto a drive without directories).\n"
                     "\n"
                     "  --runs R      runs of each side, 1 or more (default 3)\n"
                     "  --no-image    the mounted folder only, no hard-disk image\n"
                     "  -h, --help    this text\n"
                     "\n"
                     "Exit code: 0; 1 when a run failed; 2 a wrong command line, or dosrun or\n"
                     "INSTALL.EXE not built.\n";

} // namespace

int main(int argc, char** argv)
{
    if (tools::help_asked(argc, argv))
        return tools::answer_help(usage);
    int runs = 3;
    bool image = true;
    std::vector<int> counts;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--no-image") == 0)
            image = false;
        else if (std::atoi(argv[i]) > 0)
            counts.push_back(std::atoi(argv[i]));
        else
            return tools::usage_error("bench_install_dos", std::string("unknown argument ") + argv[i], usage);
    }
    if (counts.empty())
        counts = {1000, 10000};
    if (runs < 1 || !fs::exists(dosrun_path()) || !fs::exists(dos_program("INSTALL.EXE"))) {
        std::fprintf(stderr, "bench_install_dos: needs --runs of at least 1, %s and %s\n", dosrun_path().c_str(),
                     dos_program("INSTALL.EXE").c_str());
        return 2;
    }
    std::printf("seconds of wall time, median of %d runs; catalog = run - the same run onto a drive without "
                "directories\n",
                runs);
    std::printf("%6s  %-22s %9s %9s %10s  %10s  %s\n", "dirs", "where", "run", "empty", "catalog", "PAC bytes", "runs");
    for (int count : counts) {
        int timeout = 120 + count / 10;
        side folder{"DOSBox, mounted folder", {}, {}, 0}, img{"DOSBox, hard-disk image", {}, {}, 0},
            host{"host build, sim", {}, {}, 0};
        for (int i = 0; i < runs; i++) { // the sides interleaved
            auto add = [](side* s, run_time empty, run_time full) {
                if (empty.seconds >= 0)
                    s->empty.push_back(empty.seconds);
                if (full.seconds >= 0) {
                    s->full.push_back(full.seconds);
                    s->catalog = full.catalog;
                }
            };
            add(&folder, dos_run(0, false, timeout), dos_run(count, false, timeout));
            if (image)
                add(&img, dos_run(0, true, timeout), dos_run(count, true, timeout));
            add(&host, host_run(0), host_run(count));
        }
        print_side(count, folder);
        if (image)
            print_side(count, img);
        print_side(count, host);
        std::fflush(stdout);
    }
    return 0;
}
