// Fault injection: the nth DOS call of an insertion or allocation fails (or
// a write is cut short), for every n the operation makes. The operation
// reports the engine's error code, the files pass the integrity checker as
// far as an interrupted operation leaves them, and later operations on the
// same files still find every key and record that was there.
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "engine/check/check.h"
#include "engine/control.h"
#include "platform/dos.h"
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

struct injected {
    uint8_t service; // AH of the failing call, or 0x40 with cut
    uint32_t nth;
    bool cut; // the write stores half its bytes instead of failing
};

std::string describe(const injected& f)
{
    char s[64];
    std::snprintf(s, sizeof s, "%s of service %02Xh call %u", f.cut ? "short write" : "failure", f.service, f.nth);
    return s;
}

class fault_test : public engine_fixture {
public:
    // A scenario builds its files, runs one operation, and checks what the
    // files hold afterwards.
    struct scenario {
        void (fault_test::*prepare)();
        int16_t (fault_test::*operate)();
        void (fault_test::*verify)(int16_t rc);
        std::set<int16_t> codes; // error codes the operation may report
    };

    void run_scenario(const scenario& s);
    void fresh();
    void reopen_if_dead(int16_t file, const char* name);
    void arm(const injected& f);

    // Index: keys of two bytes, no duplicates.
    std::map<int, int32_t> keys; // model of member 0
    int pending = 0;             // key the operation under fault adds
    void prepare_root_split();
    void prepare_middle_split();
    int16_t add_pending() { return add_key(0, key2(pending).data(), pending * 10, split_six_sevenths); }
    void verify_index(int16_t rc);

    // Variable-length file with free areas of several sizes.
    std::map<int32_t, bytes> records;
    int32_t got = 0;
    void prepare_variable();
    int16_t allocate_reused() { return (got = new_variable_record(0, 50)) ? 0 : engine_error; }
    int16_t write_with_split();
    void verify_variable(int16_t rc);

    // Fixed-length file about to grow by an extension step.
    void prepare_fixed();
    int16_t allocate_fixed() { return (got = new_fixed_record(0)) ? 0 : engine_error; }
    void verify_fixed(int16_t rc);

    // Member 0 of prepare_root_split or prepare_middle_split, one key taken out.
    int16_t delete_pending() { return delete_key(0, key2(pending).data(), pending * 10); }
    void prepare_deletion()
    {
        prepare_middle_split();
        pending = 40;
    }
    void verify_deletion(int16_t rc);

    // Fixed-length file with released records on the chain.
    std::map<int32_t, bytes> slots; // live records
    std::vector<int32_t> chain;     // released, head last
    void prepare_fixed_chain();
    int16_t allocate_from_chain() { return (got = new_fixed_record(0)) ? 0 : engine_error; }
    int16_t release_live() { return release_fixed_record(0, got = slots.begin()->first); }
    void verify_fixed_chain(int16_t rc);

    const char* file_name = "";
};

void fault_test::fresh()
{
    for (int16_t f = 0; f < eng.file_count; f++)
        if (eng.files[f].state == state_open && eng.files[f].handle >= 0)
            dos_close(static_cast<uint16_t>(eng.files[f].handle));
    engine_forget();
    for (const auto& e : std::filesystem::directory_iterator(sim.root()))
        std::filesystem::remove(e.path());
    ASSERT_EQ(init_engine(10, 32, 4), 0);
    keys.clear();
    records.clear();
}

void fault_test::arm(const injected& f)
{
    if (f.cut)
        sim.cut_write(f.nth, 1);
    else
        sim.fail_call(f.service, f.nth, f.service == 0x3F ? dos_err_read_fault : dos_err_access_denied);
}

// After a failed reopen the file has no handle; closing and opening it
// again brings it back.
void fault_test::reopen_if_dead(int16_t file, const char* name)
{
    if (eng.files[file].handle >= 0)
        return;
    close_file(file, 0);
    ASSERT_EQ(open_file(file, name, 0), 0);
}

void fault_test::run_scenario(const scenario& s)
{
    const uint8_t services[] = {0x3D, 0x3E, 0x3F, 0x40, 0x42};
    std::map<uint8_t, uint32_t> calls;
    fresh();
    (this->*s.prepare)();
    for (uint8_t ah : services)
        sim.count_calls(ah);
    ASSERT_EQ((this->*s.operate)(), 0);
    for (uint8_t ah : services)
        calls[ah] = sim.calls_of(ah);
    sim.clear_faults();
    std::vector<injected> plan;
    for (uint8_t ah : services)
        for (uint32_t n = 1; n <= calls[ah]; n++)
            plan.push_back({ah, n, false});
    for (uint32_t n = 1; n <= calls[0x40]; n++)
        plan.push_back({0x40, n, true});
    ASSERT_FALSE(plan.empty());
    for (const injected& f : plan) {
        SCOPED_TRACE(describe(f));
        fresh();
        (this->*s.prepare)();
        arm(f);
        int16_t rc = (this->*s.operate)();
        sim.clear_faults();
        ASSERT_TRUE(rc == 0 || s.codes.count(rc)) << "error " << rc;
        EXPECT_EQ(check(file_name, true), std::vector<std::string>{});
        (this->*s.verify)(rc);
        if (HasFatalFailure())
            return;
    }
}

void fault_test::prepare_root_split()
{
    file_name = "F.IDX";
    ASSERT_EQ(create_index_file(0, "C:\\F.IDX", 2, 0, 0, 0, 2048, 0), 0);
    for (int i = 1; i <= 82; i++) {
        ASSERT_EQ(add_key(0, key2(i).data(), i * 10, split_six_sevenths), 0);
        keys[i] = i * 10;
    }
    pending = 83;
}

// Leaves of 71 keys from ascending insertion; the first is then filled to
// 82, so that the pending key splits a leaf with a right neighbour under a
// root that must take the new separator.
void fault_test::prepare_middle_split()
{
    file_name = "F.IDX";
    ASSERT_EQ(create_index_file(0, "C:\\F.IDX", 2, 0, 0, 0, 2048, 0), 0);
    for (int i = 2; i <= 400; i += 2) {
        ASSERT_EQ(add_key(0, key2(i).data(), i * 10, split_six_sevenths), 0);
        keys[i] = i * 10;
    }
    for (int i = 1; i <= 21; i += 2) {
        ASSERT_EQ(add_key(0, key2(i).data(), i * 10, split_six_sevenths), 0);
        keys[i] = i * 10;
    }
    pending = 23;
}

void fault_test::verify_index(int16_t rc)
{
    reopen_if_dead(0, "C:\\F.IDX");
    int32_t p = find_key(0, key2(pending).data());
    ASSERT_EQ(engine_error, 0);
    if (rc == 0) {
        ASSERT_EQ(p, pending * 10);
    }
    if (p != 0)
        keys[pending] = p;
    // More insertions after the fault, then every key in order.
    for (int i = 401; i <= 520; i++) {
        ASSERT_EQ(add_key(0, key2(i).data(), i * 10, split_six_sevenths), 0) << i;
        keys[i] = i * 10;
    }
    uint8_t found[2];
    std::vector<int32_t> scan, want;
    for (int32_t q = first_key(0, found); q != 0; q = next_key(0, found))
        scan.push_back(q);
    ASSERT_EQ(engine_error, 0);
    for (const auto& [k, v] : keys)
        want.push_back(v);
    ASSERT_EQ(scan, want);
    for (const auto& [k, v] : keys)
        ASSERT_EQ(find_key(0, key2(k).data()), v) << k;
    EXPECT_EQ(check(file_name, true), std::vector<std::string>{});
}

void fault_test::prepare_variable()
{
    file_name = "F.VAR";
    ASSERT_EQ(create_data_file(0, "C:\\F.VAR", 8, 1024, mode_variable), 0);
    int32_t pos[12];
    for (int i = 0; i < 12; i++) {
        uint16_t len = static_cast<uint16_t>(30 + 10 * (i % 4));
        pos[i] = new_variable_record(0, len);
        bytes data(len, static_cast<uint8_t>(i + 1));
        ASSERT_EQ(write_variable_record(0, pos[i], data.data(), len), 0);
        records[pos[i]] = data;
    }
    for (int i : {1, 3, 6, 9}) { // spaces 40, 60, 50, 40
        ASSERT_EQ(release_variable_space(0, pos[i]), 0);
        records.erase(pos[i]);
    }
}

int16_t fault_test::write_with_split()
{
    int32_t p = new_variable_record(0, 300);
    if (p == 0)
        return engine_error;
    bytes data(20, 0x77);
    int16_t rc = write_variable_record(0, p, data.data(), 20);
    if (rc == 0)
        records[p] = data;
    return rc;
}

void fault_test::verify_variable(int16_t)
{
    reopen_if_dead(0, "C:\\F.VAR");
    for (const auto& [p, data] : records) {
        bytes back(data.size());
        ASSERT_EQ(read_variable_record(0, p, back.data(), static_cast<uint16_t>(back.size())), 0) << p;
        ASSERT_EQ(back, data) << p;
    }
    // Allocation and release go on working.
    for (int i = 0; i < 20; i++) {
        uint16_t len = static_cast<uint16_t>(10 + 17 * i % 90);
        int32_t p = new_variable_record(0, len);
        ASSERT_NE(p, 0) << engine_error;
        ASSERT_EQ(records.count(p), 0u) << "handed out twice: " << p;
        bytes data(len, static_cast<uint8_t>(0xA0 + i));
        ASSERT_EQ(write_variable_record(0, p, data.data(), len), 0);
        records[p] = data;
        if (i % 3 == 0) {
            ASSERT_EQ(release_variable_space(0, p), 0);
            records.erase(p);
        }
    }
    for (const auto& [p, data] : records) {
        bytes back(data.size());
        ASSERT_EQ(read_variable_record(0, p, back.data(), static_cast<uint16_t>(back.size())), 0) << p;
        ASSERT_EQ(back, data) << p;
    }
    EXPECT_EQ(check(file_name, true), std::vector<std::string>{});
}

void fault_test::prepare_fixed()
{
    file_name = "F.FIX";
    ASSERT_EQ(create_data_file(0, "C:\\F.FIX", 36, 1048, 0), 0);
}

void fault_test::verify_fixed(int16_t rc)
{
    reopen_if_dead(0, "C:\\F.FIX");
    EXPECT_EQ(record_count(0), rc == 0 ? 1 : 0);
    std::set<int32_t> seen;
    if (rc == 0)
        seen.insert(got);
    for (int i = 0; i < 40; i++) {
        int32_t p = new_fixed_record(0);
        ASSERT_NE(p, 0) << engine_error;
        ASSERT_TRUE(seen.insert(p).second) << "handed out twice: " << p;
        uint8_t data[36];
        std::memset(data, i, sizeof data);
        ASSERT_EQ(write_fixed_record(0, p, data), 0);
    }
    EXPECT_EQ(record_count(0), static_cast<int32_t>(seen.size()));
    EXPECT_EQ(check(file_name, true), std::vector<std::string>{});
}

void fault_test::verify_deletion(int16_t rc)
{
    reopen_if_dead(0, "C:\\F.IDX");
    int32_t p = find_key(0, key2(pending).data());
    ASSERT_EQ(engine_error, 0);
    ASSERT_EQ(p, rc == 0 ? 0 : pending * 10);
    if (p == 0)
        keys.erase(pending);
    uint8_t found[2];
    std::vector<int32_t> scan, want;
    for (int32_t q = first_key(0, found); q != 0; q = next_key(0, found))
        scan.push_back(q);
    for (const auto& [k, v] : keys)
        want.push_back(v);
    ASSERT_EQ(scan, want);
    EXPECT_EQ(check(file_name, true), std::vector<std::string>{});
}

void fault_test::prepare_fixed_chain()
{
    file_name = "F.FIX";
    slots.clear();
    chain.clear();
    ASSERT_EQ(create_data_file(0, "C:\\F.FIX", 36, 1048, 0), 0);
    for (int i = 0; i < 6; i++) {
        int32_t p = new_fixed_record(0);
        bytes data(36, static_cast<uint8_t>(0x10 + i));
        ASSERT_EQ(write_fixed_record(0, p, data.data()), 0);
        slots[p] = data;
    }
    for (int i : {1, 4}) {
        int32_t p = 144 + 36 * i;
        ASSERT_EQ(release_fixed_record(0, p), 0);
        slots.erase(p);
        chain.push_back(p);
    }
}

// Whatever the fault did, the count matches the records in use, and no
// record in use is ever handed out again.
void fault_test::verify_fixed_chain(int16_t rc)
{
    reopen_if_dead(0, "C:\\F.FIX");
    std::set<int32_t> live;
    for (const auto& [p, d] : slots)
        live.insert(p);
    int32_t count = record_count(0);
    if (rc == 0 && count == static_cast<int32_t>(live.size()) + 1)
        live.insert(got); // allocated
    else if (rc == 0)
        live.erase(got); // released
    EXPECT_EQ(record_count(0), static_cast<int32_t>(live.size()));
    // A record the fault left in use keeps its bytes.
    for (const auto& [p, data] : slots)
        if (live.count(p)) {
            bytes back(36);
            ASSERT_EQ(read_fixed_record(0, p, back.data()), 0);
            EXPECT_EQ(back, data) << "record at " << p;
        }
    for (int i = 0; i < 40; i++) {
        int32_t p = new_fixed_record(0);
        ASSERT_NE(p, 0) << engine_error;
        ASSERT_TRUE(live.insert(p).second) << "handed out twice: " << p;
    }
    EXPECT_EQ(record_count(0), static_cast<int32_t>(live.size()));
    EXPECT_EQ(check(file_name, true), std::vector<std::string>{});
}

const std::set<int16_t> io_codes = {err_seek_failed, err_short_read, err_short_write, err_reopen_after_growth};

TEST_F(fault_test, add_key_splitting_the_root)
{
    run_scenario({&fault_test::prepare_root_split, &fault_test::add_pending, &fault_test::verify_index, io_codes});
}

TEST_F(fault_test, add_key_splitting_a_leaf_with_a_right_neighbour)
{
    run_scenario({&fault_test::prepare_middle_split, &fault_test::add_pending, &fault_test::verify_index, io_codes});
}

TEST_F(fault_test, new_variable_record_reusing_a_free_area)
{
    std::set<int16_t> codes = io_codes;
    codes.insert(err_free_index_delete);
    run_scenario({&fault_test::prepare_variable, &fault_test::allocate_reused, &fault_test::verify_variable, codes});
}

TEST_F(fault_test, variable_record_written_with_a_split)
{
    run_scenario(
        {&fault_test::prepare_variable, &fault_test::write_with_split, &fault_test::verify_variable, io_codes});
}

TEST_F(fault_test, new_fixed_record_growing_the_file)
{
    run_scenario({&fault_test::prepare_fixed, &fault_test::allocate_fixed, &fault_test::verify_fixed, io_codes});
}

TEST_F(fault_test, delete_key_from_a_leaf)
{
    run_scenario({&fault_test::prepare_deletion, &fault_test::delete_pending, &fault_test::verify_deletion, io_codes});
}

TEST_F(fault_test, new_fixed_record_from_the_chain)
{
    run_scenario({&fault_test::prepare_fixed_chain, &fault_test::allocate_from_chain, &fault_test::verify_fixed_chain,
                  io_codes});
}

TEST_F(fault_test, release_fixed_record)
{
    run_scenario(
        {&fault_test::prepare_fixed_chain, &fault_test::release_live, &fault_test::verify_fixed_chain, io_codes});
}

} // namespace
} // namespace engine_test
