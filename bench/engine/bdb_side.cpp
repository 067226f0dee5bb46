// The workloads on Berkeley DB: B-tree databases in a private transactional
// environment per file set; a transaction per insertion, committed with the
// log written and not synced; lookups outside transactions, into buffers of
// the caller's (no allocation per read).
#include <db.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "bench/engine/kv_sides.h"

namespace bench {
namespace {

void check(int rc, const char* what)
{
    if (rc != 0)
        throw std::runtime_error(std::string("berkeley db: ") + what + ": " + db_strerror(rc));
}

class environment {
public:
    explicit environment(const std::string& dir)
    {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        check(db_env_create(&env, 0), "env_create");
        check(env->set_flags(env, DB_TXN_WRITE_NOSYNC, 1), "set_flags");
        check(env->open(env, dir.c_str(),
                        DB_CREATE | DB_PRIVATE | DB_INIT_MPOOL | DB_INIT_LOG | DB_INIT_TXN | DB_INIT_LOCK, 0),
              "env_open");
    }
    ~environment() { env->close(env, 0); }
    environment(const environment&) = delete;
    environment& operator=(const environment&) = delete;
    DB_ENV* env = nullptr;
};

// A B-tree database of the environment, closed before it.
class database {
public:
    database(environment& e, const char* file)
    {
        check(db_create(&db, e.env, 0), "create");
        check(db->open(db, nullptr, file, nullptr, DB_BTREE, DB_CREATE | DB_AUTO_COMMIT, 0644), file);
    }
    ~database() { db->close(db, 0); }
    database(const database&) = delete;
    database& operator=(const database&) = delete;
    DB* db = nullptr;
};

DBT bytes(const void* p, size_t n)
{
    DBT t;
    std::memset(&t, 0, sizeof t);
    t.data = const_cast<void*>(p);
    t.size = static_cast<u_int32_t>(n);
    return t;
}

// A buffer of the caller's to read a value into.
DBT buffer(void* p, size_t n)
{
    DBT t = bytes(p, 0);
    t.ulen = static_cast<u_int32_t>(n);
    t.flags = DB_DBT_USERMEM;
    return t;
}

// A transaction, aborted unless committed.
class transaction {
public:
    explicit transaction(environment& e) { check(e.env->txn_begin(e.env, nullptr, &txn, 0), "txn_begin"); }
    ~transaction()
    {
        if (txn)
            txn->abort(txn);
    }
    transaction(const transaction&) = delete;
    transaction& operator=(const transaction&) = delete;
    void put(database& d, const void* key, size_t key_len, const void* data, size_t data_len)
    {
        DBT k = bytes(key, key_len), v = bytes(data, data_len);
        check(d.db->put(d.db, txn, &k, &v, DB_NOOVERWRITE), "put");
    }
    void commit()
    {
        int rc = txn->commit(txn, 0);
        txn = nullptr;
        check(rc, "commit");
    }
    DB_TXN* txn = nullptr;
};

// The value's length under key read into out, or 0 when there is none.
size_t get(database& d, const void* key, size_t key_len, void* out, size_t out_size)
{
    DBT k = bytes(key, key_len), v = buffer(out, out_size);
    int rc = d.db->get(d.db, nullptr, &k, &v, 0);
    if (rc == DB_NOTFOUND)
        return 0;
    check(rc, "get");
    return v.size;
}

void insert_keys(environment& e, database& d, const key_shape& shape, const std::vector<uint32_t>& order, measure& m)
{
    uint8_t key[max_key_size];
    stopwatch t;
    for (uint32_t k : order) {
        shape.put(key, k);
        transaction tx(e);
        tx.put(d, key, shape.size, &k, sizeof k);
        tx.commit();
    }
    t.stop(m, static_cast<long>(order.size()));
}

void lookup_keys(database& d, const workloads& w, measure& m)
{
    uint8_t key[max_key_size];
    stopwatch t;
    for (uint32_t k : w.probes) {
        random_keys.put(key, k);
        uint32_t pos = 0;
        if (get(d, key, random_keys.size, &pos, sizeof pos) != sizeof pos || pos != k)
            throw std::runtime_error("berkeley db: a lookup found no key or the wrong one");
    }
    t.stop(m, w.n);
}

void scan_keys(database& d, const workloads& w, measure& m)
{
    DBC* cursor;
    check(d.db->cursor(d.db, nullptr, &cursor, 0), "cursor");
    uint8_t key[max_key_size];
    uint32_t pos;
    DBT k = buffer(key, sizeof key), v = buffer(&pos, sizeof pos);
    long n = 0;
    uint64_t sum = 0;
    stopwatch t;
    while (cursor->get(cursor, &k, &v, DB_NEXT) == 0) {
        sum += k.size + pos;
        n++;
    }
    t.stop(m, n);
    cursor->close(cursor);
    if (n != w.n || sum == 0)
        throw std::runtime_error("berkeley db: the scan saw a wrong number of keys");
}

struct item_files {
    database records, ids, leaves;
};

void insert_items(environment& e, item_files& f, long items, measure& m)
{
    uint8_t record[item_record_size], row[4], id_key[item_id_size], leaf_key[item_leaf_size];
    stopwatch t;
    for (long id = 1; id <= items; id++) {
        auto i = static_cast<uint32_t>(id);
        put_row(row, i);
        uint16_t length = put_item_record(record, i);
        put_item_id(id_key, i);
        put_item_leaf(leaf_key, i);
        transaction tx(e);
        tx.put(f.records, row, sizeof row, record, length);
        tx.put(f.ids, id_key, item_id_size, row, sizeof row);
        tx.put(f.leaves, leaf_key, item_leaf_size, row, sizeof row);
        tx.commit();
    }
    t.stop(m, items);
}

void lookup_items(item_files& f, const workloads& w, measure& m)
{
    uint8_t expected[item_record_size], record[item_record_size], row[4], leaf_key[item_leaf_size];
    stopwatch t;
    for (uint32_t id : w.item_probes) {
        put_item_leaf(leaf_key, id);
        uint16_t length = put_item_record(expected, id);
        bool right = get(f.leaves, leaf_key, item_leaf_size, row, sizeof row) == sizeof row &&
                     get(f.records, row, sizeof row, record, sizeof record) == length &&
                     std::memcmp(record, expected, length) == 0;
        if (!right)
            throw std::runtime_error("berkeley db: an item lookup found no record or the wrong one");
    }
    t.stop(m, w.items);
}

} // namespace

side_results run_bdb(const workloads& w, const std::string& host_dir)
{
    side_results out;
    out.available = true;
    out.r.resize(workload_count);
    try {
        {
            environment e(host_dir + "/bdb-ordered");
            database d(e, "keys.db");
            insert_keys(e, d, ordered_keys, w.ascending, out.r[ordered_insert]);
        }
        {
            environment e(host_dir + "/bdb-random");
            database d(e, "keys.db");
            insert_keys(e, d, random_keys, w.shuffled, out.r[random_insert]);
            lookup_keys(d, w, out.r[point_lookup]);
            scan_keys(d, w, out.r[ordered_scan]);
        }
        environment e(host_dir + "/bdb-items");
        item_files f{{e, "records.db"}, {e, "ids.db"}, {e, "leaves.db"}};
        insert_items(e, f, w.items, out.r[item_insert]);
        lookup_items(f, w, out.r[item_lookup]);
    } catch (const std::exception& ex) {
        out.failure = ex.what();
    }
    return out;
}

} // namespace bench
