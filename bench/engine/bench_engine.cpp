// Benchmark of the keyed-file engine on the simulated PC against SQLite, LMDB
// and Berkeley DB in the same run: insertion, lookup and scan of N keys and
// catalog-style items, every change written through on every side. The
// sides run interleaved, several times; the tables give medians, the
// engine's ratios to the anchors, the host's system calls per operation,
// and how far the runs lay apart.
// Usage: bench_engine [N [runs [fsync-ops]]] (N default 20000, runs default
// 3; fsync-ops default 300: how many of the last insertions of each file
// SQLite makes with fsync, once). The files go to a new directory under
// TMPDIR (TMPDIR=/dev/shm keeps the host disk's writeback out of the times).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/engine/engine_side.h"
#include "bench/engine/kv_sides.h"
#include "bench/engine/sqlite_side.h"
#include "tools/common/arguments.h"

namespace fs = std::filesystem;

namespace {

// One side of the comparison over all runs.
struct side {
    std::string label;
    // False when the comparison could not be made at all; report_failure then prints a notice
    // without failing the program.
    bool available = true;
    // The first message of all runs; empty as long as none failed.
    std::string failure;
    // One entry for each timed run, itself indexed by workload.
    std::vector<bench::results> runs;
    bench::results counted;     // the run that counted host calls and DOS calls (its times are not used)
    bench::results median;      // per workload, the run of median time, with the counted run's calls
    std::vector<double> spread; // per workload, largest distance of a run from the median, in percent
};

// Files one run's outcome under its side. The counting run goes to a place of its own, so its
// slower times cannot enter the medians or the spread.
void take(side& s, bool available, const std::string& failure, const bench::results& r, bool counting)
{
    s.available = available;
    // Later runs do not replace the first message, which is the one closest to the cause.
    if (s.failure.empty())
        s.failure = failure;
    if (counting)
        s.counted = r;
    else
        s.runs.push_back(r);
}

// A timed run's times with the counted run's host calls and DOS calls.
bench::measure with_calls(bench::measure m, const bench::measure& counted)
{
    // The calls are later divided by the timed run's operations, so they carry over only when both
    // runs did the same number; otherwise they become 0 rather than a misleading rate.
    bool same = counted.ops == m.ops;
    m.host_calls = same ? counted.host_calls : 0;
    m.calls = same ? counted.calls : 0;
    m.reads = same ? counted.reads : 0;
    m.writes = same ? counted.writes : 0;
    m.seeks = same ? counted.seeks : 0;
    return m;
}

// Reduces the timed runs to one measure and one spread per workload. It has to run before a side
// is printed or copied into a table's list, because the printing functions index median and spread
// without checking their size.
void summarise(side& s)
{
    // Every workload gets an entry, also on a side that never ran; its empty measure makes has()
    // answer false and the tables show a dash.
    s.median.assign(bench::workload_count, bench::measure{});
    s.spread.assign(bench::workload_count, 0);
    for (int w = 0; w < bench::workload_count; w++) {
        std::vector<bench::measure> done;
        // Workloads that did not finish or did no operations are left out here, so a partly failed
        // run still counts for the others. Each stored run must have an entry for every workload,
        // as r[w] is not checked.
        for (const bench::results& r : s.runs)
            if (r[w].done && r[w].ops)
                done.push_back(r[w]);
        if (done.empty())
            continue;
        std::sort(done.begin(), done.end(),
                  [](const bench::measure& a, const bench::measure& b) { return a.us_per_op() < b.us_per_op(); });
        // The median is a run that took place, not an average, so its time and operation count
        // belong together. With an even number of runs it is the slower of the middle two: of
        // four, the third fastest. The counted results may be empty, as for the single FULL run or
        // when the counting round stopped after the engine; the measure then stays as it is.
        s.median[w] = static_cast<size_t>(w) < s.counted.size() ? with_calls(done[done.size() / 2], s.counted[w])
                                                                : done[done.size() / 2];
        double mid = s.median[w].us_per_op();
        // Runs of 2.0, 2.5 and 4.0 us have the median 2.5 and lie 20 and 60 percent from it, so
        // the spread is 60. A median of 0 gives a spread of 0 instead of a division by zero.
        for (const bench::measure& m : done)
            s.spread[w] = std::max(s.spread[w], mid > 0 ? std::fabs(m.us_per_op() - mid) / mid * 100 : 0);
    }
}

// The guard for every table cell: a figure is printed only when this holds, otherwise a dash of
// the same width keeps the columns in line.
bool has(const side& s, int w) { return s.median[w].done && s.median[w].ops; }

void print_time(const side& s, int w)
{
    if (has(s, w))
        std::printf(" %8.2f", s.median[w].us_per_op());
    else
        std::printf(" %8s", "-");
}

// Shows a dash also when the host's calls cannot be counted, so that a missing count is not read
// as zero calls.
void print_calls(const side& s, int w)
{
    if (has(s, w) && bench::host_calls_counted())
        std::printf(" %5.2f", s.median[w].host_calls_per_op());
    else
        std::printf(" %5s", "-");
}

// Above 1 the engine is the slower one: 6.0 us against 4.0 us prints 1.50. The test for a time
// above 0 keeps the division valid.
void print_ratio(const side& engine, const side& other, int w)
{
    if (has(engine, w) && has(other, w) && other.median[w].us_per_op() > 0)
        std::printf(" %6.2f", engine.median[w].us_per_op() / other.median[w].us_per_op());
    else
        std::printf(" %6s", "-");
}

// The fastest anchor of a workload among sides [first, last).
const side* fastest(const std::vector<side>& sides, size_t first, size_t last, int w)
{
    // Stays null when no side of the range has the workload, which the caller must check. On equal
    // times the earlier side wins, since only a strictly smaller time replaces it.
    const side* best = nullptr;
    for (size_t i = first; i < last; i++)
        if (has(sides[i], w) && (!best || sides[i].median[w].us_per_op() < best->median[w].us_per_op()))
            best = &sides[i];
    return best;
}

// sides: the engine, the fair anchors (anchors of them), then the journalled SQLite forms.
void print_main_table(const std::vector<side>& sides, size_t anchors, const bench::workloads& wl, long runs)
{
    // The columns rest on positions: the engine at 0, the 4096-byte SQLite at 1 for the /4096
    // ratio, and the two sides with a calls column at 1 and 2.
    const side& e = sides[0];
    std::printf("keyed-file engine on the simulated PC beside the anchors, N = %ld (items %ld), median of %ld\n"
                "interleaved runs, microseconds per operation; calls = the host's system calls per operation%s\n"
                "(counted in a run of their own, whose times are not used).\n"
                "Anchors, each change a transaction of its own handed to the host unsynced: SQLite (C, prepared\n"
                "statements) with no journal, exclusive locking and a 10-page cache, pages of 4096 and 512 bytes;\n"
                "LMDB (no sync; its reads come from a memory map and make no calls); Berkeley DB (log unsynced).\n\n",
                wl.n, wl.items, runs, bench::host_calls_counted() ? "" : " (not countable here: tracing unavailable)");
    std::printf("%-18s %8s %5s", "workload", "engine", "calls");
    // Labels are cut to eight characters to fit their column. Anchors after the second get a blank
    // where the calls would stand, here and in the rows, so the widths agree.
    for (size_t i = 1; i <= anchors; i++)
        std::printf(" %8.8s %5s", sides[i].label.c_str(), i <= 2 ? "calls" : "");
    std::printf(" %6s %6s %s\n", "/4096", "/best", "best");
    for (int w = 0; w < bench::workload_count; w++) {
        std::printf("%-18s", bench::workload_name(static_cast<bench::workload>(w)));
        print_time(e, w);
        print_calls(e, w);
        for (size_t i = 1; i <= anchors; i++) {
            print_time(sides[i], w);
            if (i <= 2)
                print_calls(sides[i], w);
            else
                std::printf(" %5s", "");
        }
        print_ratio(e, sides[1], w);
        // The end of the range is exclusive, hence anchors + 1 to take in the last anchor.
        const side* best = fastest(sides, 1, anchors + 1, w);
        // Without any anchor for this workload the row simply ends after the /4096 column.
        if (best) {
            print_ratio(e, *best, w);
            std::printf(" %s", best->label.c_str());
        }
        std::printf("\n");
    }
    std::printf("/4096 = engine / SQLite 4096 off; /best = engine / the fastest anchor.\n");
}

// Sets the engine beside the SQLite forms that keep a journal. The FULL side comes separately
// because it ran once and over fewer insertions, so its row entries are single measurements and
// not medians.
void print_journal_table(const std::vector<side>& sides, size_t from, const side& full, long full_ops)
{
    const side& e = sides[0];
    std::printf("\nSQLite with a journal (4096-byte pages, default locking and cache): 'journal' = rollback\n"
                "journal, synchronous=OFF; 'WAL' = write-ahead log, synchronous=OFF; 'FULL' = rollback journal\n"
                "with an fsync at every commit, over the last %ld insertions of each file (once).\n",
                full_ops);
    std::printf("%-18s %8s", "workload", "engine");
    // Skips the first seven characters of the label, the length of "SQLite " with its space, to
    // leave room for the part that differs. Every label from this position on must be at least
    // that long.
    for (size_t i = from; i < sides.size(); i++)
        std::printf(" %8.8s %6s", sides[i].label.c_str() + 7, "ratio");
    std::printf(" %8s %6s\n", "FULL", "ratio");
    for (int w = 0; w < bench::workload_count; w++) {
        std::printf("%-18s", bench::workload_name(static_cast<bench::workload>(w)));
        print_time(e, w);
        for (size_t i = from; i < sides.size(); i++) {
            print_time(sides[i], w);
            print_ratio(e, sides[i], w);
        }
        print_time(full, w);
        print_ratio(e, full, w);
        std::printf("\n");
    }
}

// Writes one row without ending the line, so that callers can add percentiles or a remark. With
// host false the last column is a dash; when host calls are not countable at all, the column is
// left out for every row.
void print_engine(const char* name, const bench::measure& m, bool host = true)
{
    // A measure without operations is divided by 1, which prints its totals instead of dividing by
    // zero.
    double ops = m.ops ? static_cast<double>(m.ops) : 1;
    // What is neither read, write nor seek goes under "open": 10 calls with 4 reads, 3 writes and
    // 2 seeks leave 1. The numbers are unsigned, so calls must include the other three.
    uint64_t others = m.calls - m.reads - m.writes - m.seeks;
    std::printf("%-28s %6ld %8.2f %6.2f %5.2f %5.2f %5.2f %5.2f", name, m.ops, m.us_per_op(), m.calls / ops,
                m.reads / ops, m.writes / ops, m.seeks / ops, others / ops);
    if (bench::host_calls_counted() && host)
        std::printf(" %6.2f", m.host_calls_per_op());
    else if (bench::host_calls_counted())
        std::printf(" %6s", "-");
}

// The median and the 99th percentile of the times in us.
void print_percentiles(std::vector<double> us)
{
    // Sorts its own copy. The index of the 99th percentile is rounded down and stays inside the
    // vector: 200 times give index 198, a single one gives index 0.
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    std::printf("  median %.1f, 99th percentile %.1f", us[us.size() / 2], us[us.size() * 99 / 100]);
}

// Draws on three sources: e for the workload medians, last for the times of the finer
// measurements, and counted for the calls per operation that with_calls puts beside those times.
void print_engine_tables(const side& e, const bench::engine_results& last, const bench::engine_results& counted)
{
    std::printf("\nthe engine's DOS calls per operation (interrupt 21h: read 3Fh, write 40h, seek 42h, open\n"
                "3Ch/3Dh + close 3Eh) and the host's system calls per operation, counted in the run whose\n"
                "times are not used:\n");
    std::printf("%-28s %6s %8s %6s %5s %5s %5s %5s %6s\n", "workload", "ops", "us", "DOS", "read", "write", "seek",
                "open", "host");
    for (int w = 0; w < bench::workload_count; w++) {
        print_engine(bench::workload_name(static_cast<bench::workload>(w)), e.median[w]);
        std::printf("\n");
    }
    std::printf("\nitem insertion by engine call (last run):\n");
    for (int i = 0; i < 4; i++) {
        print_engine(bench::item_part_names[i], with_calls(last.item_parts[i], counted.item_parts[i]), false);
        print_percentiles(last.item_part_us[i]);
        std::printf("\n");
    }
    print_engine("bare DOS seek + write", with_calls(last.bare_write, counted.bare_write));
    std::printf("  (512 bytes, scattered over 2 MB)\n");
    print_engine("bare DOS close + open", with_calls(last.bare_reopen, counted.bare_reopen));
    std::printf("  (the reopen after a file grows)\n");
    std::printf("\nsingle DOS services (last run):\n");
    for (size_t i = 0; i < last.services.size(); i++) {
        // The counting run may have recorded fewer services; an empty measure then stands in for
        // the absent entry, so the index never runs past the end.
        const bench::measure& c = i < counted.services.size() ? counted.services[i].m : bench::measure{};
        print_engine(last.services[i].name, with_calls(last.services[i].m, c));
        std::printf("\n");
    }
    std::printf("\nthe lookups' DOS calls alone (last run): their seeks and reads, recorded, replayed on the\n"
                "same files without the engine:\n");
    const char* const alone[2] = {"point lookup", "item lookup"};
    for (int i = 0; i < 2; i++) {
        print_engine(alone[i], with_calls(last.lookup_calls_alone[i], counted.lookup_calls_alone[i]));
        std::printf("\n");
    }
}

// Helps to judge the ratios: a difference between two sides smaller than their spread says little.
// FULL has no column, as a single run has nothing to be compared with.
void print_noise(const std::vector<side>& sides, long runs)
{
    std::printf("\nnoise: the largest distance of one of the %ld runs from their median, in percent\n", runs);
    std::printf("%-18s", "workload");
    for (const side& s : sides)
        std::printf(" %8.8s", s.label.c_str());
    std::printf("\n");
    for (int w = 0; w < bench::workload_count; w++) {
        std::printf("%-18s", bench::workload_name(static_cast<bench::workload>(w)));
        for (const side& s : sides)
            if (has(s, w))
                std::printf(" %7.1f%%", s.spread[w]);
            else
                std::printf(" %8s", "-");
        std::printf("\n");
    }
}

// Prints a side's failure; returns 1 when the side was built and failed.
int report_failure(const side& s)
{
    // An empty message means success. A side that was not available is mentioned but returns 0, so
    // a library absent at build time does not make the benchmark fail.
    if (s.failure.empty())
        return 0;
    std::printf("%s %s: %s\n", s.available ? "FAILED" : "comparison unavailable,", s.label.c_str(), s.failure.c_str());
    return s.available ? 1 : 0;
}

// Goes to standard output when help was asked for and to standard error after a wrong command
// line.
void usage(FILE* to)
{
    std::fprintf(to, "usage: bench_engine [N [RUNS [FSYNC_OPS]]]\n"
                     "       bench_engine -h | --help\n"
                     "\n"
                     "Runs the same workloads (insertion, lookup and scan of N keys, and\n"
                     "catalog-style items) on the engine on the simulated PC and on SQLite,\n"
                     "LMDB and Berkeley DB, every change written through, the sides\n"
                     "interleaved, several times; prints the medians per operation, the\n"
                     "engine's ratios to the others, the host's system calls per operation and\n"
                     "how far the runs lay apart. A library missing at build time leaves its\n"
                     "columns empty. The files go to a new directory under TMPDIR\n"
                     "(TMPDIR=/dev/shm keeps the host disk's writeback out of the times).\n"
                     "\n"
                     "  N           keys per workload, 1 or more (default 20000)\n"
                     "  RUNS        timed runs of every side, 1 or more (default 3)\n"
                     "  FSYNC_OPS   how many of the last insertions of each file SQLite makes\n"
                     "              with fsync, once, 1 or more (default 300)\n"
                     "\n"
                     "Exit code: 0; 1 when a side that was built failed; 2 a wrong command line.\n");
}

// A whole number of at least 1, or 0.
long count_of(const char* text)
{
    // The whole text must be a number: "20x" leaves end on the x and is refused, as is an empty
    // argument. The upper bound also catches values too large for a long, which strtol returns as
    // its maximum. 0 can mean refusal because it is below the smallest count allowed.
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && v >= 1 && v < 1000000000 ? v : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (tools::help_asked(argc, argv)) {
        usage(stdout);
        return 0;
    }
    // Absent arguments take their defaults, while a refused one becomes 0 and is caught by the
    // check below.
    long n = argc > 1 ? count_of(argv[1]) : 20000;
    long runs = argc > 2 ? count_of(argv[2]) : 3;
    long full_ops = argc > 3 ? count_of(argv[3]) : 300;
    if (argc > 4 || n < 1 || runs < 1 || full_ops < 1) {
        std::fprintf(stderr, "bench_engine: %s\n",
                     argc > 4 ? "three arguments at most" : "N, RUNS and FSYNC_OPS are whole numbers of 1 or more");
        usage(stderr);
        return 2;
    }
    // The process number in the name keeps two benchmarks running at the same time out of each
    // other's files.
    fs::path root = fs::temp_directory_path() / ("velmora-bench-engine-" + std::to_string(getpid()));
    // Made once and handed to every side in every run, so all of them work through the same
    // operations.
    bench::workloads w = bench::make_workloads(n);

    // The engine, the fair anchors, the journalled SQLite forms.
    std::vector<side> sides(1);
    // The order of this list is relied on further down: the engine, then the SQLite forms in the
    // order of sqlite_configs, then LMDB and BDB.
    sides[0].label = "engine";
    for (const bench::sqlite_config& c : bench::sqlite_configs) {
        sides.emplace_back();
        sides.back().label = c.label;
    }
    // Taken before the two sides are added: the present size is the index LMDB is about to get,
    // and BDB follows it.
    size_t lmdb = sides.size(), bdb = lmdb + 1;
    sides.emplace_back();
    sides.back().label = "LMDB";
    sides.emplace_back();
    sides.back().label = "BDB";
    bench::engine_results last, counted;
    // The timed runs, then one that counts the engine's DOS calls and, where
    // they can be counted, every side's host calls: the counters make each
    // call dearer, so no timed run carries them.
    for (long run = 0; run <= runs; run++) {
        // The loop goes one round beyond the timed runs: with 3 runs, rounds 0 to 2 are timed and
        // round 3 counts.
        bool counting = run == runs;
        bench::count_host_calls(counting);
        // A new directory each round, removed at its end, so every side starts without the files
        // of the round before.
        fs::path dir = root / std::to_string(run);
        fs::create_directories(dir / "C");
        fs::create_directories(dir / "sqlite");
        fs::create_directories(dir / "kv");
        bench::engine_results e = bench::run_engine(w, (dir / "C").string(), counting);
        // Has to come before the move in the next statement, which empties e. Each timed round
        // overwrites last, so after the loop it holds the final timed one.
        take(sides[0], true, e.failure, e.by_workload, counting);
        (counting ? counted : last) = std::move(e);
        // Without host counts this round has served its purpose once the engine's DOS calls are
        // known; the other sides would add nothing, so their work is skipped.
        if (counting && !bench::host_calls_counted()) {
            std::error_code ec;
            fs::remove_all(dir, ec);
            break;
        }
        for (int i = 0; i < bench::sqlite_config_count; i++) {
            bench::sqlite_results s = bench::run_sqlite(w, (dir / "sqlite").string(), bench::sqlite_configs[i]);
            // Position 1 + i matches the order in which the labels were filled in above.
            take(sides[1 + i], s.available, s.failure, s.r, counting);
        }
        bench::side_results l = bench::run_lmdb(w, (dir / "kv").string());
        take(sides[lmdb], l.available, l.failure, l.r, counting);
        bench::side_results b = bench::run_bdb(w, (dir / "kv").string());
        take(sides[bdb], b.available, b.failure, b.r, counting);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    side full;
    full.label = "SQLite FULL";
    fs::create_directories(root / "full");
    // The last round may have left counting switched on, which would slow this timed run.
    bench::count_host_calls(false);
    bench::sqlite_results f = bench::run_sqlite_full(w, (root / "full").string(), full_ops);
    // Filed as a timed run, so its only measurement becomes the median with a spread of 0.
    take(full, f.available, f.failure, f.r, false);
    // Must come before the lists below, which copy whole sides: a copy made earlier would hold no
    // medians.
    for (side& s : sides)
        summarise(s);
    summarise(full);

    // The main table's anchors: SQLite 4096 off, SQLite 512 off, LMDB, BDB.
    std::vector<side> main_sides = {sides[0], sides[1], sides[2], sides[lmdb], sides[bdb]};
    print_main_table(main_sides, 4, w, runs);
    // Positions 3 and 4 are the third and fourth entries of sqlite_configs, the forms with a
    // journal; changing that order would put other figures under these headings.
    std::vector<side> journal_sides = {sides[0], sides[3], sides[4]};
    // No more insertions than there are keys can be made with fsync, so a small N lowers the
    // number shown.
    print_journal_table(journal_sides, 1, full, std::min(full_ops, w.n));
    print_engine_tables(sides[0], last, counted);
    print_noise(sides, runs);

    // Goes through all sides instead of stopping at the first failure, so each one is printed; a
    // single failure of a side that was built is enough for exit code 1.
    int rc = 0;
    for (const side& s : sides)
        rc |= report_failure(s);
    rc |= report_failure(full);
    // With an error code passed in, a directory that cannot be removed raises no exception and
    // leaves the result as it is.
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}
