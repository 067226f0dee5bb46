// The workloads on SQLite: the plain keys in a table without rowid (one
// B-tree from key to position, as an index file of the engine), the items in
// a rowid table with two unique indexes (the record and its two keys, as the
// engine's data file and its index file). Every insertion is a statement of
// its own, so a transaction of its own.
#include "bench/engine/sqlite_side.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace bench {
namespace {

class database {
public:
    explicit database(const std::string& path)
    {
        std::filesystem::remove(path);
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
            fail("open " + path);
    }
    ~database() { sqlite3_close(db); }
    database(const database&) = delete;
    database& operator=(const database&) = delete;

    void exec(const char* sql)
    {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }
    [[noreturn]] void fail(const std::string& what)
    {
        throw std::runtime_error("sqlite: " + what + ": " + sqlite3_errmsg(db));
    }
    sqlite3* db = nullptr;
};

// A prepared statement, reset before each use.
class statement {
public:
    statement(database& d, const char* sql) : owner(d)
    {
        if (sqlite3_prepare_v2(d.db, sql, -1, &s, nullptr) != SQLITE_OK)
            d.fail(sql);
    }
    ~statement() { sqlite3_finalize(s); }
    statement(const statement&) = delete;
    statement& operator=(const statement&) = delete;

    statement& reset()
    {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return *this;
    }
    statement& blob(int i, const uint8_t* p, int n)
    {
        sqlite3_bind_blob(s, i, p, n, SQLITE_STATIC);
        return *this;
    }
    statement& number(int i, int64_t v)
    {
        sqlite3_bind_int64(s, i, v);
        return *this;
    }
    // Steps once; returns true with a row.
    bool step()
    {
        int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            owner.fail("step");
        return false;
    }
    sqlite3_stmt* s = nullptr;

private:
    database& owner;
};

// A new file set up as the configuration says, synchronous=OFF.
void configure(database& d, const sqlite_config& c)
{
    std::string page = "PRAGMA page_size=" + std::to_string(c.page_size);
    d.exec(page.c_str());
    if (c.cache_pages) {
        std::string cache = "PRAGMA cache_size=" + std::to_string(c.cache_pages);
        d.exec(cache.c_str());
    }
    if (c.exclusive)
        d.exec("PRAGMA locking_mode=EXCLUSIVE");
    std::string journal = std::string("PRAGMA journal_mode=") + c.journal;
    d.exec(journal.c_str());
    d.exec("PRAGMA synchronous=OFF");
}

void open_keys(database& d, const sqlite_config& c)
{
    configure(d, c);
    d.exec("CREATE TABLE t(k BLOB PRIMARY KEY, pos INTEGER) WITHOUT ROWID");
}

void insert_key(statement& ins, const key_shape& shape, uint32_t k)
{
    uint8_t key[max_key_size];
    shape.put(key, k);
    ins.reset().blob(1, key, shape.size).number(2, k).step();
}

// Inserts order[0..n); the last full_ops with synchronous=FULL into full
// (when given), the rest with synchronous=OFF; all of them timed into off
// (when given).
void insert_keys(database& d, const key_shape& shape, const std::vector<uint32_t>& order, measure* off, measure* full,
                 long full_ops)
{
    statement ins(d, "INSERT INTO t VALUES(?, ?)");
    long n = static_cast<long>(order.size());
    long switch_at = full ? n - full_ops : n;
    stopwatch t;
    for (long i = 0; i < switch_at; i++)
        insert_key(ins, shape, order[i]);
    if (off)
        t.stop(*off, n);
    if (!full)
        return;
    d.exec("PRAGMA synchronous=FULL");
    stopwatch tf;
    for (long i = switch_at; i < n; i++)
        insert_key(ins, shape, order[i]);
    tf.stop(*full, full_ops);
}

void lookup_keys(database& d, const workloads& w, measure& m)
{
    statement sel(d, "SELECT pos FROM t WHERE k = ?");
    uint8_t key[max_key_size];
    stopwatch t;
    for (uint32_t k : w.probes) {
        random_keys.put(key, k);
        if (!sel.reset().blob(1, key, random_keys.size).step() || sqlite3_column_int64(sel.s, 0) != k)
            throw std::runtime_error("sqlite: a lookup found no key or the wrong one");
    }
    t.stop(m, w.n);
}

void scan_keys(database& d, const workloads& w, measure& m)
{
    statement sel(d, "SELECT k, pos FROM t ORDER BY k");
    long n = 0;
    int64_t sum = 0;
    stopwatch t;
    while (sel.step()) {
        sum += sqlite3_column_bytes(sel.s, 0) + sqlite3_column_int64(sel.s, 1);
        n++;
    }
    t.stop(m, n);
    if (n != w.n || sum == 0)
        throw std::runtime_error("sqlite: the scan saw a wrong number of keys");
}

void open_items(database& d, const sqlite_config& c)
{
    configure(d, c);
    d.exec("CREATE TABLE item(id BLOB UNIQUE, leaf BLOB UNIQUE, rec BLOB)");
}

void insert_items(database& d, long items, measure* off, measure* full, long full_ops)
{
    statement ins(d, "INSERT INTO item VALUES(?, ?, ?)");
    uint8_t record[item_record_size], id_key[item_id_size], leaf_key[item_leaf_size];
    long switch_at = full ? items - full_ops : items;
    stopwatch t;
    std::chrono::steady_clock::time_point full_start;
    for (long id = 1; id <= items; id++) {
        if (full && id == switch_at + 1) {
            d.exec("PRAGMA synchronous=FULL");
            full_start = std::chrono::steady_clock::now();
        }
        uint16_t length = put_item_record(record, static_cast<uint32_t>(id));
        put_item_id(id_key, static_cast<uint32_t>(id));
        put_item_leaf(leaf_key, static_cast<uint32_t>(id));
        ins.reset().blob(1, id_key, item_id_size).blob(2, leaf_key, item_leaf_size);
        ins.blob(3, record, length).step();
    }
    if (off)
        t.stop(*off, items);
    if (full) {
        stopwatch tf;
        tf.start = full_start;
        tf.stop(*full, full_ops);
    }
}

void lookup_items(database& d, const workloads& w, measure& m)
{
    statement sel(d, "SELECT rec FROM item WHERE leaf = ?");
    uint8_t expected[item_record_size], leaf_key[item_leaf_size];
    stopwatch t;
    for (uint32_t id : w.item_probes) {
        put_item_leaf(leaf_key, id);
        uint16_t length = put_item_record(expected, id);
        if (!sel.reset().blob(1, leaf_key, item_leaf_size).step() || sqlite3_column_bytes(sel.s, 0) != length ||
            std::memcmp(sqlite3_column_blob(sel.s, 0), expected, length) != 0)
            throw std::runtime_error("sqlite: an item lookup found no record or the wrong one");
    }
    t.stop(m, w.items);
}

constexpr sqlite_config full_sync{"SQLite FULL", 4096, "DELETE", false, 0};

// Every workload in one configuration; files named with prefix.
void run_all(const workloads& w, const std::string& prefix, const sqlite_config& c, results& r)
{
    {
        database d(prefix + "ordered.db");
        open_keys(d, c);
        insert_keys(d, ordered_keys, w.ascending, &r[ordered_insert], nullptr, 0);
    }
    {
        database d(prefix + "random.db");
        open_keys(d, c);
        insert_keys(d, random_keys, w.shuffled, &r[random_insert], nullptr, 0);
        lookup_keys(d, w, r[point_lookup]);
        scan_keys(d, w, r[ordered_scan]);
    }
    database d(prefix + "items.db");
    open_items(d, c);
    insert_items(d, w.items, &r[item_insert], nullptr, 0);
    lookup_items(d, w, r[item_lookup]);
}

// The files again with the rollback journal, the last full_ops insertions
// of each with fsync.
void run_full(const workloads& w, const std::string& prefix, results& r, long full_ops)
{
    {
        database d(prefix + "ordered.db");
        open_keys(d, full_sync);
        insert_keys(d, ordered_keys, w.ascending, nullptr, &r[ordered_insert], full_ops);
    }
    {
        database d(prefix + "random.db");
        open_keys(d, full_sync);
        insert_keys(d, random_keys, w.shuffled, nullptr, &r[random_insert], full_ops);
    }
    database d(prefix + "items.db");
    open_items(d, full_sync);
    insert_items(d, w.items, nullptr, &r[item_insert], std::min(full_ops, w.items));
}

} // namespace

sqlite_results run_sqlite(const workloads& w, const std::string& host_dir, const sqlite_config& c)
{
    sqlite_results out;
    out.available = true;
    out.r.resize(workload_count);
    try {
        run_all(w, host_dir + "/" + std::to_string(c.page_size) + "-" + c.journal + "-", c, out.r);
    } catch (const std::exception& e) {
        out.failure = e.what();
    }
    return out;
}

sqlite_results run_sqlite_full(const workloads& w, const std::string& host_dir, long full_ops)
{
    sqlite_results out;
    out.available = true;
    out.r.resize(workload_count);
    try {
        run_full(w, host_dir + "/full-", out.r, std::min(full_ops, w.n));
    } catch (const std::exception& e) {
        out.failure = e.what();
    }
    return out;
}

} // namespace bench
