// The workloads on LMDB: one environment file per file set, a write
// transaction per insertion committed without sync, a read transaction per
// lookup (reset and renewed, the library's cheap road for many short reads).
#include <lmdb.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "bench/engine/kv_sides.h"

namespace bench {
namespace {

void check(int rc, const char* what)
{
    if (rc != MDB_SUCCESS)
        throw std::runtime_error(std::string("lmdb: ") + what + ": " + mdb_strerror(rc));
}

class environment {
public:
    explicit environment(const std::string& path)
    {
        std::filesystem::remove(path);
        std::filesystem::remove(path + "-lock");
        check(mdb_env_create(&env), "create");
        check(mdb_env_set_maxdbs(env, 4), "set_maxdbs");
        check(mdb_env_set_mapsize(env, size_t{1} << 30), "set_mapsize");
        check(mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | MDB_NOSYNC, 0644), "open");
    }
    ~environment() { mdb_env_close(env); }
    environment(const environment&) = delete;
    environment& operator=(const environment&) = delete;
    MDB_env* env = nullptr;
};

// A write transaction, aborted unless committed.
class write_txn {
public:
    explicit write_txn(environment& e) { check(mdb_txn_begin(e.env, nullptr, 0, &txn), "txn_begin"); }
    ~write_txn()
    {
        if (txn)
            mdb_txn_abort(txn);
    }
    write_txn(const write_txn&) = delete;
    write_txn& operator=(const write_txn&) = delete;
    MDB_dbi open(const char* name)
    {
        MDB_dbi dbi;
        check(mdb_dbi_open(txn, name, MDB_CREATE, &dbi), "dbi_open");
        return dbi;
    }
    void put(MDB_dbi dbi, const void* key, size_t key_len, const void* data, size_t data_len)
    {
        MDB_val k{key_len, const_cast<void*>(key)}, d{data_len, const_cast<void*>(data)};
        check(mdb_put(txn, dbi, &k, &d, MDB_NOOVERWRITE), "put");
    }
    void commit()
    {
        int rc = mdb_txn_commit(txn);
        txn = nullptr;
        check(rc, "commit");
    }
    MDB_txn* txn = nullptr;
};

// One read-only transaction, reset after each use and renewed before the next.
class reader {
public:
    explicit reader(environment& e)
    {
        check(mdb_txn_begin(e.env, nullptr, MDB_RDONLY, &txn), "txn_begin");
        mdb_txn_reset(txn);
    }
    ~reader() { mdb_txn_abort(txn); }
    reader(const reader&) = delete;
    reader& operator=(const reader&) = delete;
    // The value under key, or an empty value.
    MDB_val get(MDB_dbi dbi, const void* key, size_t key_len)
    {
        MDB_val k{key_len, const_cast<void*>(key)}, d{0, nullptr};
        int rc = mdb_get(txn, dbi, &k, &d);
        if (rc != MDB_NOTFOUND)
            check(rc, "get");
        return d;
    }
    void renew() { check(mdb_txn_renew(txn), "txn_renew"); }
    void reset() { mdb_txn_reset(txn); }
    MDB_txn* txn = nullptr;
};

MDB_dbi open_dbi(environment& e, const char* name)
{
    write_txn t(e);
    MDB_dbi dbi = t.open(name);
    t.commit();
    return dbi;
}

void insert_keys(environment& e, MDB_dbi dbi, const key_shape& shape, const std::vector<uint32_t>& order, measure& m)
{
    uint8_t key[max_key_size];
    stopwatch t;
    for (uint32_t k : order) {
        shape.put(key, k);
        write_txn tx(e);
        tx.put(dbi, key, shape.size, &k, sizeof k);
        tx.commit();
    }
    t.stop(m, static_cast<long>(order.size()));
}

void lookup_keys(environment& e, MDB_dbi dbi, const workloads& w, measure& m)
{
    reader rd(e);
    uint8_t key[max_key_size];
    stopwatch t;
    for (uint32_t k : w.probes) {
        random_keys.put(key, k);
        rd.renew();
        MDB_val d = rd.get(dbi, key, random_keys.size);
        uint32_t pos = 0;
        if (d.mv_size == sizeof pos)
            std::memcpy(&pos, d.mv_data, sizeof pos);
        rd.reset();
        if (pos != k)
            throw std::runtime_error("lmdb: a lookup found no key or the wrong one");
    }
    t.stop(m, w.n);
}

void scan_keys(environment& e, MDB_dbi dbi, const workloads& w, measure& m)
{
    reader rd(e);
    rd.renew();
    MDB_cursor* cursor;
    check(mdb_cursor_open(rd.txn, dbi, &cursor), "cursor_open");
    MDB_val k, d;
    long n = 0;
    uint64_t sum = 0;
    stopwatch t;
    for (int op = MDB_FIRST; mdb_cursor_get(cursor, &k, &d, static_cast<MDB_cursor_op>(op)) == MDB_SUCCESS;
         op = MDB_NEXT) {
        sum += k.mv_size + d.mv_size;
        n++;
    }
    t.stop(m, n);
    mdb_cursor_close(cursor);
    if (n != w.n || sum == 0)
        throw std::runtime_error("lmdb: the scan saw a wrong number of keys");
}

struct item_dbis {
    MDB_dbi records, ids, leaves;
};

void insert_items(environment& e, const item_dbis& db, long items, measure& m)
{
    uint8_t record[item_record_size], row[4], id_key[item_id_size], leaf_key[item_leaf_size];
    stopwatch t;
    for (long id = 1; id <= items; id++) {
        auto i = static_cast<uint32_t>(id);
        put_row(row, i);
        uint16_t length = put_item_record(record, i);
        put_item_id(id_key, i);
        put_item_leaf(leaf_key, i);
        write_txn tx(e);
        tx.put(db.records, row, sizeof row, record, length);
        tx.put(db.ids, id_key, item_id_size, row, sizeof row);
        tx.put(db.leaves, leaf_key, item_leaf_size, row, sizeof row);
        tx.commit();
    }
    t.stop(m, items);
}

void lookup_items(environment& e, const item_dbis& db, const workloads& w, measure& m)
{
    reader rd(e);
    uint8_t expected[item_record_size], leaf_key[item_leaf_size];
    stopwatch t;
    for (uint32_t id : w.item_probes) {
        put_item_leaf(leaf_key, id);
        uint16_t length = put_item_record(expected, id);
        rd.renew();
        MDB_val row = rd.get(db.leaves, leaf_key, item_leaf_size);
        MDB_val rec = row.mv_size ? rd.get(db.records, row.mv_data, row.mv_size) : MDB_val{0, nullptr};
        bool right = rec.mv_size == length && std::memcmp(rec.mv_data, expected, length) == 0;
        rd.reset();
        if (!right)
            throw std::runtime_error("lmdb: an item lookup found no record or the wrong one");
    }
    t.stop(m, w.items);
}

} // namespace

side_results run_lmdb(const workloads& w, const std::string& host_dir)
{
    side_results out;
    out.available = true;
    out.r.resize(workload_count);
    try {
        {
            environment e(host_dir + "/lmdb-ordered.mdb");
            insert_keys(e, open_dbi(e, "keys"), ordered_keys, w.ascending, out.r[ordered_insert]);
        }
        {
            environment e(host_dir + "/lmdb-random.mdb");
            MDB_dbi dbi = open_dbi(e, "keys");
            insert_keys(e, dbi, random_keys, w.shuffled, out.r[random_insert]);
            lookup_keys(e, dbi, w, out.r[point_lookup]);
            scan_keys(e, dbi, w, out.r[ordered_scan]);
        }
        environment e(host_dir + "/lmdb-items.mdb");
        item_dbis db{open_dbi(e, "records"), open_dbi(e, "ids"), open_dbi(e, "leaves")};
        insert_items(e, db, w.items, out.r[item_insert]);
        lookup_items(e, db, w, out.r[item_lookup]);
    } catch (const std::exception& ex) {
        out.failure = ex.what();
    }
    return out;
}

} // namespace bench
