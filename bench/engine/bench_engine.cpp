// Benchmark of the keyed-file engine on the simulated PC against SQLite, LMDB
// and Berkeley DB in the same run: insertion, lookup and scan of N keys and
// catalog-style items, every change written through on every side. Prints
// time per operation, the ratio engine/other and the engine's DOS calls per
// operation.
// Usage: bench_engine [N [fsync-ops]] (N default 20000; fsync-ops default 300:
// how many of the last insertions of each file SQLite makes with fsync). The
// files go to a new directory under TMPDIR (TMPDIR=/dev/shm keeps the host
// disk's writeback out of both sides' times).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/engine/engine_side.h"
#include "bench/engine/kv_sides.h"
#include "bench/engine/sqlite_side.h"

namespace fs = std::filesystem;

namespace {

struct side_results_pair {
    bench::side_results lmdb, bdb;
};

void print_ratio(const bench::measure& engine, const bench::measure& other)
{
    if (other.done && other.seconds > 0)
        std::printf(" %8.2f %7.3f", other.us_per_op(), engine.us_per_op() / other.us_per_op());
    else
        std::printf(" %8s %7s", "-", "-");
}

void print_engine(const char* name, const bench::measure& m)
{
    double ops = m.ops ? static_cast<double>(m.ops) : 1;
    uint64_t others = m.calls - m.reads - m.writes - m.seeks;
    std::printf("%-22s %6ld %8.2f %6.2f %5.2f %5.2f %5.2f %5.2f", name, m.ops, m.us_per_op(), m.calls / ops,
                m.reads / ops, m.writes / ops, m.seeks / ops, others / ops);
}

// The median and the 99th percentile of the times in us.
void print_spread(std::vector<double> us)
{
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    std::printf("  median %.1f, 99th percentile %.1f", us[us.size() / 2], us[us.size() * 99 / 100]);
}

void print_row(bench::workload w, const bench::engine_results& e, const bench::sqlite_results& s)
{
    print_engine(bench::workload_name(w), e.by_workload[w]);
    print_ratio(e.by_workload[w], s.off[w]);
    print_ratio(e.by_workload[w], s.wal[w]);
    print_ratio(e.by_workload[w], s.full[w]);
    std::printf("\n");
}

void print_table(const bench::workloads& w, const bench::engine_results& e, const bench::sqlite_results& s,
                 const fs::path& root)
{
    std::printf("keyed-file engine on the simulated PC vs SQLite%s, N = %ld (items %ld), files in %s\n",
                s.available ? "" : " (unavailable)", w.n, w.items, root.parent_path().c_str());
    std::printf("microseconds per operation. Every insertion is written through: the engine writes each\n"
                "changed node with DOS calls, SQLite commits each statement (autocommit). SQLite columns:\n"
                "OFF = synchronous=OFF with the rollback journal, WAL = synchronous=OFF with the write-ahead\n"
                "log, FULL = synchronous=FULL (rollback journal, fsync) over the last %ld insertions of each\n"
                "file; reads do not sync. ratio = engine / SQLite. DOS/op: the engine's interrupt 21h calls\n"
                "per operation (read 3Fh, write 40h, seek 42h, open 3Ch/3Dh + close 3Eh).\n\n",
                s.full_ops);
    std::printf("%-22s %6s %8s %6s %5s %5s %5s %5s %8s %7s %8s %7s %8s %7s\n", "workload", "ops", "engine",
                "DOS/op", "read", "write", "seek", "open", "OFF", "ratio", "WAL", "ratio", "FULL", "ratio");
    for (int i = 0; i < bench::workload_count; i++)
        print_row(static_cast<bench::workload>(i), e, s);
    std::printf("\nitem insertion by engine call:\n");
    for (int i = 0; i < 4; i++) {
        print_engine(bench::item_part_names[i], e.item_parts[i]);
        print_spread(e.item_part_us[i]);
        std::printf("\n");
    }
    print_engine("bare DOS seek + write", e.bare_write);
    std::printf("  (512 bytes, scattered over 2 MB)\n");
    print_engine("bare DOS close + open", e.bare_reopen);
    std::printf("  (the reopen after a file grows)\n");
    std::printf("\nfair comparison: the OFF and WAL columns (neither side syncs; both hand every change to the\n"
                "host with write(2) before the operation returns); FULL adds an fsync the engine never makes.\n");
}

// The second table: the engine beside the key-value stores.
void print_kv_table(const bench::engine_results& e, const side_results_pair& kv)
{
    std::printf("\nbeside the key-value stores%s%s (microseconds per operation; each insertion a\n"
                "transaction committed without sync; ratio = engine / store):\n",
                kv.lmdb.available ? "" : ", LMDB unavailable", kv.bdb.available ? "" : ", Berkeley DB unavailable");
    std::printf("%-22s %8s %8s %7s %8s %7s\n", "workload", "engine", "LMDB", "ratio", "BDB", "ratio");
    for (int i = 0; i < bench::workload_count; i++) {
        const bench::measure& m = e.by_workload[i];
        std::printf("%-22s %8.2f", bench::workload_name(static_cast<bench::workload>(i)), m.us_per_op());
        print_ratio(m, kv.lmdb.r[i]);
        print_ratio(m, kv.bdb.r[i]);
        std::printf("\n");
    }
}

// Prints a side's failure; returns 1 when the side was built and failed.
int report_failure(const char* side, bool available, const std::string& failure)
{
    if (failure.empty())
        return 0;
    std::printf("%s %s: %s\n", available ? "FAILED" : "comparison unavailable,", side, failure.c_str());
    return available ? 1 : 0;
}

void usage(FILE* to)
{
    std::fprintf(to, "usage: bench_engine [N [FSYNC_OPS]]\n"
                     "       bench_engine -h | --help\n"
                     "\n"
                     "Runs the same workloads (insertion, lookup and scan of N keys, and\n"
                     "catalog-style items) on the engine on the simulated PC and on SQLite,\n"
                     "LMDB and Berkeley DB, every change written through and none synced, and\n"
                     "prints microseconds per operation, the ratio engine / other and the\n"
                     "engine's DOS calls per operation. A library missing at build time leaves\n"
                     "its columns empty. The files go to a new directory under TMPDIR\n"
                     "(TMPDIR=/dev/shm keeps the host disk's writeback out of the times).\n"
                     "\n"
                     "  N           keys per workload, 1 or more (default 20000)\n"
                     "  FSYNC_OPS   how many of the last insertions of each file SQLite makes\n"
                     "              with fsync, 1 or more (default 300)\n"
                     "\n"
                     "Exit code: 0; 1 when a side that was built failed; 2 a wrong command line.\n");
}

// A whole number of at least 1, or 0.
long count_of(const char* text)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && v >= 1 && v < 1000000000 ? v : 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            usage(stdout);
            return 0;
        }
    long n = argc > 1 ? count_of(argv[1]) : 20000;
    long full_ops = argc > 2 ? count_of(argv[2]) : 300;
    if (argc > 3 || n < 1 || full_ops < 1) {
        std::fprintf(stderr, "bench_engine: %s\n", argc > 3 ? "two arguments at most" : "N and FSYNC_OPS are whole numbers of 1 or more");
        usage(stderr);
        return 2;
    }
    fs::path root = fs::temp_directory_path() / ("velmora-bench-engine-" + std::to_string(getpid()));
    fs::create_directories(root / "C");
    fs::create_directories(root / "sqlite");
    fs::create_directories(root / "kv");

    bench::workloads w = bench::make_workloads(n);
    bench::engine_results e = bench::run_engine(w, (root / "C").string());
    bench::sqlite_results s = bench::run_sqlite(w, (root / "sqlite").string(), full_ops);
    side_results_pair kv{bench::run_lmdb(w, (root / "kv").string()), bench::run_bdb(w, (root / "kv").string())};
    print_table(w, e, s, root);
    print_kv_table(e, kv);

    int rc = report_failure("engine", true, e.failure);
    rc |= report_failure("SQLite", s.available, s.failure);
    rc |= report_failure("LMDB", kv.lmdb.available, kv.lmdb.failure);
    rc |= report_failure("Berkeley DB", kv.bdb.available, kv.bdb.failure);
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}
