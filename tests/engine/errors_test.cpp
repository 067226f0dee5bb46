// The error codes of file control, creation and records on their edge
// cases, the handle budget with virtual close, and the fatal routine.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <functional>
#include <filesystem>

#include "engine/control.h"
#include "engine/check/check.h"
#include "platform/dos.h"
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

class errors_test : public engine_fixture {};

TEST_F(errors_test, init_engine_arguments)
{
    engine_forget();
    EXPECT_EQ(init_engine(2, 32, 4), err_bad_init_arguments);
    EXPECT_EQ(init_engine(10, 32, 0), err_bad_init_arguments);
    EXPECT_EQ(init_engine(10, -1, 4), err_bad_init_arguments);
    EXPECT_EQ(init_engine(10, 32, 4), 0);
    EXPECT_EQ(init_engine(10, 32, 4), err_already_initialised);
    EXPECT_EQ(engine_error, err_already_initialised);
}

TEST_F(errors_test, numbers_outside_the_table_and_not_open)
{
    uint8_t buf[8] = {};
    for (int16_t f : {int16_t(-1), int16_t(32)}) {
        EXPECT_EQ(open_file(f, "C:\\X.DAT", 0), err_bad_file_number);
        EXPECT_EQ(close_file(f, 0), err_bad_file_number);
        EXPECT_EQ(create_data_file(f, "C:\\X.DAT", 10, 64, 0), err_bad_file_number);
        EXPECT_EQ(add_key(f, buf, 1, 0), err_bad_file_number);
        EXPECT_EQ(find_key(f, buf), 0);
        EXPECT_EQ(engine_error, err_bad_file_number);
        EXPECT_EQ(new_fixed_record(f), 0);
        EXPECT_EQ(engine_error, err_bad_file_number);
    }
    EXPECT_EQ(close_file(3, 0), err_not_open);
    ASSERT_EQ(create_index_file(4, "C:\\I.IDX", 4, 0, 0, 2, 512, 0), 0);
    EXPECT_EQ(close_file(5, 0), err_bad_member); // reserved member
    ASSERT_EQ(create_index_member(4, 4, 0, 0, 1), 0);
    EXPECT_EQ(close_file(5, 0), err_bad_member);
}

TEST_F(errors_test, creation_arguments)
{
    EXPECT_EQ(create_data_file(0, "C:\\A.DAT", 4, 64, 0), err_record_too_short);
    EXPECT_EQ(create_index_file(0, "C:\\A.IDX", 8, 0, 0, 32, 512, 0), err_bad_member);
    EXPECT_EQ(create_index_file(0, "C:\\A.IDX", 8, 0, 0, -1, 512, 0), err_bad_member);
    EXPECT_EQ(create_index_file(0, "C:\\A.IDX", 65, 0, 0, 0, 512, 0), err_bad_key_length);
    EXPECT_EQ(create_index_file(0, "C:\\A.IDX", 0, 0, 0, 0, 512, 0), err_bad_key_length);
    EXPECT_EQ(create_index_file(0, "C:\\A.IDX", 3, 0, 1, 0, 512, 0), err_bad_key_length);
    EXPECT_EQ(create_index_file(0, "C:\\A.IDX", 8, 2, 0, 0, 512, 0), err_bad_key_type);
    EXPECT_EQ(create_index_file(0, "C:\\A.IDX", 8, 4, 0, 0, 512, 0), err_bad_key_type);
    EXPECT_EQ(create_index_file(30, "C:\\A.IDX", 8, 0, 0, 2, 512, 0), err_bad_file_number);
    EXPECT_TRUE(file_bytes("A.IDX").empty());
    ASSERT_EQ(create_data_file(1, "C:\\B.DAT", 10, 64, 0), 0);
    EXPECT_EQ(create_index_file(0, "C:\\A.IDX", 8, 0, 0, 2, 512, 0), err_number_in_use);
    EXPECT_EQ(create_data_file(1, "C:\\C.DAT", 10, 64, 0), err_number_in_use);
}

TEST_F(errors_test, existing_files_are_never_truncated)
{
    put_file_bytes("OLD.DAT", bytes{1, 2, 3});
    put_file_bytes("OLD.IDX", bytes{4, 5});
    EXPECT_EQ(create_data_file(0, "C:\\OLD.DAT", 10, 64, 0), err_data_exists);
    EXPECT_EQ(create_index_file(0, "C:\\OLD.IDX", 8, 0, 0, 0, 512, 0), err_index_exists);
    EXPECT_EQ(file_bytes("OLD.DAT"), (bytes{1, 2, 3}));
    EXPECT_EQ(file_bytes("OLD.IDX"), (bytes{4, 5}));
    EXPECT_EQ(eng.counted_handles, 0);
}

TEST_F(errors_test, create_index_member_checks_leave_the_block_untouched)
{
    ASSERT_EQ(create_index_file(0, "C:\\M.IDX", 8, 0, 0, 3, 512, 0), 0);
    EXPECT_EQ(create_index_member(0, 8, 0, 0, 0), err_bad_member);
    EXPECT_EQ(create_index_member(0, 8, 0, 0, 4), err_bad_member);
    EXPECT_EQ(create_index_member(0, 65, 0, 0, 1), err_bad_key_length);
    EXPECT_EQ(create_index_member(0, 8, 2, 0, 1), err_bad_key_type);
    EXPECT_EQ(create_index_member(0, 200, 0, 0, 1), err_node_too_small);
    const uint8_t zero[64] = {};
    EXPECT_EQ(std::memcmp(eng.files[1].header, zero, 64), 0);
    ASSERT_EQ(create_index_member(0, 8, 0, 0, 1), 0);
    EXPECT_EQ(create_index_member(0, 8, 0, 0, 1), err_number_in_use);
    EXPECT_EQ(create_index_member(1, 8, 0, 0, 2), err_bad_member); // a member has no members
    ASSERT_EQ(create_data_file(5, "C:\\D.DAT", 10, 64, 0), 0);
    EXPECT_EQ(create_index_member(5, 8, 0, 0, 1), err_wrong_file_type);
    bytes b = file_bytes("M.IDX");
    EXPECT_EQ(u16(b, 64 + 62), 1); // member_number of block 1
    EXPECT_EQ(bytes(b.begin() + 128, b.begin() + 256), bytes(128, 0));
    EXPECT_EQ(check("M.IDX"), std::vector<std::string>{});
}

// The header write of a new index file fails: the file stays open with its
// members' numbers, and closing it gives them all back.
TEST_F(errors_test, failed_index_header_write_keeps_the_member_numbers)
{
    sim.fail_call(0x40, 2, dos_err_access_denied); // the header region goes, the blocks do not
    EXPECT_EQ(create_index_file(0, "C:\\H.IDX", 8, 0, 0, 2, 512, 0), err_short_write);
    sim.clear_faults();
    EXPECT_EQ(file_bytes("H.IDX"), bytes(512, 0));
    EXPECT_EQ(create_data_file(1, "C:\\B.DAT", 10, 64, 0), err_number_in_use);
    EXPECT_EQ(create_data_file(2, "C:\\B.DAT", 10, 64, 0), err_number_in_use);
    ASSERT_EQ(close_file(0, 0), 0);
    EXPECT_EQ(create_data_file(1, "C:\\B.DAT", 10, 64, 0), 0);
    EXPECT_EQ(close_file(1, 0), 0);
}

// Patches byte at of file name and reopens it.
class open_test : public engine_fixture {
protected:
    void make_closed_index()
    {
        ASSERT_EQ(create_index_file(0, "C:\\O.IDX", 8, 0, 0, 2, 512, 0), 0);
        ASSERT_EQ(create_index_member(0, 8, 0, 0, 1), 0);
        ASSERT_EQ(create_index_member(0, 8, 0, 0, 2), 0);
        ASSERT_EQ(close_file(0, 0), 0);
        original = file_bytes("O.IDX");
    }
    int16_t open_patched(size_t at, uint8_t v)
    {
        bytes b = original;
        b[at] = v;
        put_file_bytes("O.IDX", b);
        return open_file(0, "C:\\O.IDX", 0);
    }
    bytes original;
};

TEST_F(open_test, header_checks_close_the_handle_again)
{
    make_closed_index();
    struct row {
        size_t at;
        uint8_t value;
        int16_t want;
    };
    const row rows[] = {
        {0, 98, err_bad_format_id},   {16, 0x63, err_update_flag_c},   {16, 1, err_not_closed_properly},
        {10, 3, err_bad_file_type},   {3, 4, err_node_size_too_large}, {58, 65, err_bad_key_length},
        {60, 32, err_bad_member},     {62, 1, err_bad_member},         {17, 2, err_bad_key_type},
        {17, 8, err_bad_key_type},    {54, 200, err_node_too_small},   {64 + 58, 200, err_bad_key_length},
        {64 + 62, 2, err_bad_member}, {128 + 0, 0, err_bad_format_id},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.at);
        EXPECT_EQ(open_patched(r.at, r.value), r.want);
        EXPECT_EQ(eng.counted_handles, 0);
        EXPECT_EQ(eng.files[0].state, state_free);
    }
    put_file_bytes("O.IDX", original);
    EXPECT_EQ(open_file(0, "C:\\O.IDX", 0), 0);
    EXPECT_EQ(eng.counted_handles, 1);
    EXPECT_EQ(open_file(0, "C:\\O.IDX", 0), err_number_in_use);
    EXPECT_EQ(open_file(5, "C:\\NONE.IDX", 0), err_open_failed);
}

TEST_F(open_test, overlapping_member_numbers_leave_open_entries_alone)
{
    make_closed_index();
    ASSERT_EQ(create_data_file(2, "C:\\D.DAT", 10, 64, 0), 0);
    uint8_t before[64];
    std::memcpy(before, eng.files[2].header, 64);
    EXPECT_EQ(open_file(0, "C:\\O.IDX", 0), err_number_in_use);
    EXPECT_EQ(std::memcmp(eng.files[2].header, before, 64), 0);
    EXPECT_EQ(eng.files[0].state, state_free);
    EXPECT_EQ(eng.files[1].state, state_free);
    EXPECT_EQ(eng.counted_handles, 1);
    EXPECT_NE(new_fixed_record(2), 0);
}

TEST_F(open_test, reopened_index_keeps_its_keys_and_reserved_members)
{
    ASSERT_EQ(create_index_file(0, "C:\\R.IDX", 4, 0, 0, 2, 512, 0), 0);
    ASSERT_EQ(create_index_member(0, 4, 0, 0, 1), 0);
    ASSERT_EQ(add_key(1, "abcd", 77, 0), 0);
    ASSERT_EQ(close_file(0, 0), 0);
    ASSERT_EQ(open_file(0, "C:\\R.IDX", 0), 0);
    EXPECT_EQ(find_key(1, "abcd"), 77);
    EXPECT_EQ(eng.files[2].state, state_reserved);
    EXPECT_EQ(create_index_member(0, 4, 0, 0, 2), 0);
    EXPECT_EQ(add_key(2, "wxyz", 5, 0), 0);
}

// Makes 21 closed data files F0..F20 and opens F0..F19 (non-permanent).
static void open_twenty_files()
{
    for (int16_t f = 0; f <= 20; f++) {
        std::string name = "C:\\F" + std::to_string(f) + ".DAT";
        ASSERT_EQ(create_data_file(f, name.c_str(), 10, 64, 0), 0);
        ASSERT_EQ(close_file(f, 0), 0);
    }
    ASSERT_EQ(eng.counted_handles, 0);
    for (int16_t f = 0; f < 20; f++) {
        std::string name = "C:\\F" + std::to_string(f) + ".DAT";
        ASSERT_EQ(open_file(f, name.c_str(), 0), 0);
    }
}

TEST(handle_budget_test, twenty_counted_handles_close_the_least_recent_file)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velmora-budget-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    sim::machine_desc m;
    m.drives['C'].letter = 'C';
    m.drives['C'].dir = dir.string();
    m.files = 40; // DOS itself allows more than the engine's budget
    {
        test::sim_fixture sim(m);
        engine_forget();
        ASSERT_EQ(init_engine(10, 32, 4), 0);
        open_twenty_files();
        EXPECT_EQ(eng.counted_handles, 20);
        ASSERT_NE(new_fixed_record(0), 0); // file 1 is now the least recent
        ASSERT_EQ(open_file(20, "C:\\F20.DAT", 0), 0);
        EXPECT_EQ(eng.files[1].state, state_virtual);
        EXPECT_EQ(eng.counted_handles, 20);
        EXPECT_EQ(new_fixed_record(1), 130); // reopened transparently
        EXPECT_EQ(eng.files[1].state, state_open);
        EXPECT_EQ(eng.files[2].state, state_virtual);
        EXPECT_EQ(eng.counted_handles, 20);
        // Closing a virtually closed file does nothing at DOS level.
        sim.count_calls(0x3E);
        EXPECT_EQ(close_file(2, 0), 0);
        EXPECT_EQ(sim.calls_of(0x3E), 0u);
        EXPECT_EQ(eng.files[2].state, state_free);
        engine_forget();
    }
    std::filesystem::remove_all(dir);
}

TEST_F(errors_test, dos_handle_limit_closes_files_virtually_too)
{
    // 15 handles are free to a DOS process: a failed open closes the least
    // recent file and tries once more.
    open_twenty_files();
    EXPECT_EQ(eng.counted_handles, 15);
    for (int16_t f = 0; f < 5; f++)
        EXPECT_EQ(eng.files[f].state, state_virtual) << f;
    EXPECT_EQ(new_fixed_record(0), 130);
    EXPECT_EQ(eng.files[0].state, state_open);
    EXPECT_EQ(eng.files[5].state, state_virtual);
    EXPECT_EQ(eng.counted_handles, 15);
}

// A virtual close and the reopen that follows are invisible: members that
// the index reserved and never defined stay reserved, defined ones open.
TEST_F(errors_test, virtual_close_keeps_reserved_members_reserved)
{
    struct row {
        const char* what;
        int16_t defined; // members defined before the close (of 3)
    };
    const row rows[] = {{"none defined", 0}, {"member 1 defined", 1}, {"members 1 and 2 defined", 2}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        engine_forget();
        ASSERT_EQ(init_engine(10, 32, 4), 0);
        std::string name = "C:\\V" + std::to_string(r.defined) + ".IDX";
        ASSERT_EQ(create_index_file(21, name.c_str(), 4, 0, 0, 3, 512, 0), 0);
        for (int16_t k = 1; k <= r.defined; k++)
            ASSERT_EQ(create_index_member(21, 4, 0, 0, k), 0);
        // 15 handles are free to a DOS process: opening more data files
        // closes the index file, the least recent one, virtually.
        for (int16_t f = 0; f < 15; f++) {
            std::string data = "C:\\D" + std::to_string(f) + ".DAT";
            if (r.defined == 0)
                ASSERT_EQ(create_data_file(f, data.c_str(), 10, 64, 0), 0);
            else
                ASSERT_EQ(open_file(f, data.c_str(), 0), 0);
        }
        ASSERT_EQ(eng.files[21].state, state_virtual);
        for (int16_t k = 1; k <= r.defined; k++)
            EXPECT_EQ(eng.files[21 + k].state, state_virtual) << k;
        for (int16_t k = r.defined + 1; k <= 3; k++)
            EXPECT_EQ(eng.files[21 + k].state, state_reserved) << k;
        // The next use reopens it; the reserved members can still be defined.
        for (int16_t k = r.defined + 1; k <= 3; k++) {
            EXPECT_EQ(create_index_member(21, 4, 0, 0, k), 0) << k;
            EXPECT_EQ(add_key(21 + k, "abcd", 40 + k, 0), 0) << k;
            EXPECT_EQ(find_key(21 + k, "abcd"), 40 + k) << k;
        }
        for (int16_t k = 1; k <= 3; k++)
            EXPECT_EQ(eng.files[21 + k].state, state_open) << k;
        for (int16_t f = 0; f < 15; f++)
            ASSERT_EQ(close_file(f, 0), 0);
        ASSERT_EQ(close_file(21, 0), 0);
        for (int16_t k = 0; k <= 3; k++)
            EXPECT_EQ(eng.files[21 + k].state, state_free) << k;
    }
}

TEST_F(errors_test, fixed_record_edges)
{
    ASSERT_EQ(create_data_file(0, "C:\\F.DAT", 10, 64, 0), 0);
    ASSERT_EQ(create_data_file(1, "C:\\V.DAT", 2, 512, mode_variable), 0);
    uint8_t buf[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(new_fixed_record(1), 0);
    EXPECT_EQ(engine_error, err_wrong_file_type);
    EXPECT_EQ(record_count(1), 0);
    EXPECT_EQ(engine_error, err_wrong_file_type);
    EXPECT_EQ(read_fixed_record(0, 0, buf), err_position_zero);
    EXPECT_EQ(read_fixed_record(0, 130, buf), err_beyond_end);
    int32_t a = new_fixed_record(0), b = new_fixed_record(0);
    ASSERT_EQ(a, 130);
    ASSERT_EQ(b, 140);
    EXPECT_EQ(write_fixed_record(0, a, nullptr), err_null_buffer);
    EXPECT_EQ(write_fixed_record(0, a, buf), 0);
    EXPECT_EQ(record_count(0), 2);
    EXPECT_EQ(release_fixed_record(0, a), 0);
    EXPECT_EQ(release_fixed_record(0, a), err_already_chain_head);
    EXPECT_EQ(record_count(0), 1);
    EXPECT_EQ(check("F.DAT"), std::vector<std::string>{});
    bytes f = file_bytes("F.DAT");
    EXPECT_EQ(f[130], 0xFF);
    EXPECT_EQ(u32(f, 131), 0u);
    EXPECT_EQ(f[135], 6); // the rest of the slot keeps its bytes
    EXPECT_EQ(new_fixed_record(0), a);
    EXPECT_EQ(record_count(0), 2);
    // A chain head that is not marked deleted.
    ASSERT_EQ(release_fixed_record(0, b), 0);
    ASSERT_EQ(write_fixed_record(0, b, buf), 0);
    EXPECT_EQ(new_fixed_record(0), 0);
    EXPECT_EQ(engine_error, err_chain_head_not_deleted);
    EXPECT_EQ(record_count(0), 1);
}

// A damaged header whose logical end is the last 32-bit position: the file
// cannot grow by a record, and says so without writing.
TEST_F(errors_test, a_file_at_the_last_position_does_not_grow)
{
    ASSERT_EQ(create_data_file(0, "C:\\F.DAT", 10, 64, 0), 0);
    ASSERT_EQ(close_file(0, 0), 0);
    bytes f = file_bytes("F.DAT");
    for (size_t at : {size_t{28}, size_t{32}}) // logical and physical end
        for (size_t i = 0; i < 4; i++)
            f[at + i] = i == 3 ? 0x7F : 0xFF;
    put_file_bytes("F.DAT", f);
    ASSERT_EQ(open_file(0, "C:\\F.DAT", 0), 0);
    EXPECT_EQ(new_fixed_record(0), 0);
    EXPECT_EQ(engine_error, err_file_too_large);
    ASSERT_EQ(close_file(0, 0), 0);
    EXPECT_EQ(file_bytes("F.DAT"), f);
}

TEST_F(errors_test, variable_record_edges)
{
    ASSERT_EQ(create_data_file(0, "C:\\V.DAT", 2, 4096, mode_variable), 0);
    EXPECT_EQ(new_variable_record(0, 65530), 0);
    EXPECT_EQ(engine_error, err_record_too_long);
    int32_t p = new_variable_record(0, 200);
    ASSERT_EQ(p, 518);
    uint8_t buf[300];
    std::memset(buf, 0x33, sizeof buf);
    EXPECT_EQ(read_variable_record(0, p, buf, 300), err_record_empty);
    EXPECT_EQ(read_variable_record(0, 0, buf, 300), err_position_zero);
    EXPECT_EQ(read_variable_record(0, p, nullptr, 300), err_null_buffer);
    EXPECT_EQ(write_variable_record(0, 0, buf, 10), err_area_position_zero);
    EXPECT_EQ(write_variable_record(0, p, buf, 201), err_area_too_small);
    // 100 bytes into space 200 with record_length 2: excess 100 > 64 splits.
    ASSERT_EQ(write_variable_record(0, p, buf, 100), 0);
    bytes f = file_bytes("V.DAT");
    EXPECT_EQ(hex(bytes(f.begin() + 512, f.begin() + 518)), "fafa64006400");
    EXPECT_EQ(hex(bytes(f.begin() + 618, f.begin() + 624)), "fdfd5e000000");
    uint8_t key[6] = {0, 94, 0, 0, 0, 0}, found[6];
    EXPECT_EQ(find_key_at_least(0, key, found), p + 106);
    EXPECT_EQ(hex(bytes(found, found + 6)), "005e00000270");
    EXPECT_EQ(read_variable_record(0, p, buf, 99), err_buffer_too_small);
    EXPECT_EQ(variable_record_length(0, p), 100);
    EXPECT_EQ(variable_record_length(0, p + 106), 0);
    EXPECT_EQ(engine_error, err_not_active_record);
    EXPECT_EQ(read_variable_record(0, p + 106, buf, 300), err_record_empty);
    EXPECT_EQ(check("V.DAT"), std::vector<std::string>{});
    // Excess 64: no split, the area keeps its space.
    int32_t q = new_variable_record(0, 164);
    ASSERT_EQ(write_variable_record(0, q, buf, 100), 0);
    f = file_bytes("V.DAT");
    EXPECT_EQ(u16(f, q - 4), 164);
    EXPECT_EQ(u16(f, q - 2), 100);
    ASSERT_EQ(create_data_file(1, "C:\\F.DAT", 10, 64, 0), 0);
    EXPECT_EQ(read_variable_record(1, 130, buf, 300), err_wrong_file_type);
    EXPECT_EQ(variable_record_length(1, 130), 0);
    EXPECT_EQ(engine_error, err_wrong_file_type);
}

// The six lowest positions have no header 6 bytes below them: every
// operation that reads or writes an area's header gives them what it gives
// position -1, with the same DOS calls.
TEST_F(errors_test, the_lowest_positions_are_taken_as_position_minus_one)
{
    ASSERT_EQ(create_data_file(0, "C:\\V.DAT", 2, 4096, mode_variable), 0);
    ASSERT_EQ(new_variable_record(0, 20), 518);
    struct outcome {
        int32_t result, error;
        uint32_t seeks, reads, writes;
        bool operator==(const outcome&) const = default;
    };
    uint8_t buf[32] = {};
    struct row {
        const char* operation;
        std::function<int32_t(int32_t)> call;
    };
    const row rows[] = {
        {"read_variable_record", [&](int32_t p) { return read_variable_record(0, p, buf, sizeof buf); }},
        {"write_variable_record", [&](int32_t p) { return write_variable_record(0, p, buf, 4); }},
        {"variable_record_length", [&](int32_t p) { return static_cast<int32_t>(variable_record_length(0, p)); }},
        {"release_variable_space", [&](int32_t p) { return release_variable_space(0, p); }},
    };
    auto run = [&](const row& r, int32_t position) {
        sim.clear_faults();
        for (uint8_t ah : {0x42, 0x3F, 0x40})
            sim.count_calls(ah);
        int32_t result = r.call(position);
        return outcome{result, engine_error, sim.calls_of(0x42), sim.calls_of(0x3F), sim.calls_of(0x40)};
    };
    for (const row& r : rows) {
        outcome minus_one = run(r, -1);
        EXPECT_NE(minus_one.error, 0) << r.operation;
        for (int32_t i = 0; i < 6; i++) {
            int32_t position = INT32_MIN + i;
            EXPECT_EQ(run(r, position), minus_one) << r.operation << " at " << position;
        }
    }
}

// A record of no bytes stores no data: the area and what follows it keep
// their bytes, and the file its length.
TEST_F(errors_test, writing_an_empty_record_touches_no_data)
{
    struct row {
        const char* what;
        uint16_t space;      // the area's space
        const char* header;  // its header afterwards
        const char* at_data; // the bytes at its data position afterwards, up to the next area
    };
    const row rows[] = {
        {"no split: the area keeps its space", 4, "fafa04000000", "33333333"},
        {"split: a free area follows at once", 100, "fafa00000000", "fdfd5e000000"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        engine_forget();
        ASSERT_EQ(init_engine(10, 32, 4), 0);
        std::string name = "E" + std::to_string(r.space) + ".DAT";
        ASSERT_EQ(create_data_file(0, ("C:\\" + name).c_str(), 16, 4096, mode_variable), 0);
        int32_t p = new_variable_record(0, r.space);
        ASSERT_EQ(p, 518);
        uint8_t data[100];
        std::memset(data, 0x33, sizeof data);
        ASSERT_EQ(write_variable_record(0, p, data, r.space), 0);
        int32_t q = new_variable_record(0, 20);
        ASSERT_EQ(q, p + r.space + 6);
        uint8_t other[20];
        std::memset(other, 0x44, sizeof other);
        ASSERT_EQ(write_variable_record(0, q, other, 20), 0);
        bytes before = file_bytes(name);
        uint8_t caller[1] = {0x55};
        EXPECT_EQ(write_variable_record(0, p, caller, 0), 0);
        bytes f = file_bytes(name);
        ASSERT_GE(f.size(), before.size());
        EXPECT_EQ(hex(bytes(f.begin() + p - 6, f.begin() + p)), r.header);
        size_t shown = std::strlen(r.at_data) / 2;
        EXPECT_EQ(hex(bytes(f.begin() + p, f.begin() + p + shown)), r.at_data);
        EXPECT_EQ(bytes(f.begin() + q - 6, f.begin() + q + 20), bytes(before.begin() + q - 6, before.begin() + q + 20));
        uint8_t back[20];
        EXPECT_EQ(read_variable_record(0, p, back, sizeof back), err_record_empty);
        EXPECT_EQ(read_variable_record(0, q, back, sizeof back), 0);
        EXPECT_EQ(bytes(back, back + 20), bytes(other, other + 20));
        EXPECT_EQ(check(name), std::vector<std::string>{});
    }
}

TEST_F(errors_test, allocation_takes_the_lowest_smallest_fitting_area)
{
    ASSERT_EQ(create_data_file(0, "C:\\V.DAT", 2, 4096, mode_variable), 0);
    uint8_t buf[100] = {};
    int32_t pos[6];
    for (int i = 0; i < 6; i++)
        pos[i] = new_variable_record(0, i % 2 == 0 ? (i == 0 ? 40 : 60) : 10);
    for (int i = 0; i < 6; i++)
        ASSERT_EQ(write_variable_record(0, pos[i], buf, i % 2 == 0 ? (i == 0 ? 40 : 60) : 10), 0);
    // Free areas of space 40, 60 and 60, not adjacent to each other.
    for (int i : {4, 2, 0})
        ASSERT_EQ(release_variable_space(0, pos[i]), 0);
    EXPECT_EQ(new_variable_record(0, 50), pos[2]);
    bytes f = file_bytes("V.DAT");
    EXPECT_EQ(u16(f, pos[2] - 6), 0xFDFD);
    engine_check::options o;
    o.handed_out.insert(pos[2]);
    EXPECT_TRUE(engine_check::check_image("V.DAT", f, o).empty());
    EXPECT_FALSE(check("V.DAT").empty()); // without being told, the area is missing
}

TEST_F(errors_test, fatal_routine_prints_its_number_and_exits_with_0)
{
    sim::run_result r = sim.run_as_program([] {
        engine_forget();
        init_engine(3, 4, 4);
        create_index_file(0, "C:\\Z.IDX", 4, 0, 0, 1, 512, 0);
        find_key(1, "abcd"); // a reserved member never defined
    });
    engine_forget();
    EXPECT_EQ(r.end, sim::run_end::exited);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(sim.output, "\nkeyed-file fatal error #222.");
}

} // namespace
} // namespace engine_test

namespace engine_test {
namespace {

TEST_F(errors_test, a_damaged_node_ends_through_the_fatal_routine_untouched)
{
    ASSERT_EQ(create_index_file(0, "C:\\Y.IDX", 2, 0, 0, 0, 512, 0), 0);
    uint8_t k[2] = {0, 1};
    ASSERT_EQ(add_key(0, k, 1, 0), 0);
    ASSERT_EQ(close_file(0, 0), 0);
    bytes b = file_bytes("Y.IDX");
    b[512 + 8] = 200; // key count far beyond the leaf's capacity
    put_file_bytes("Y.IDX", b);
    sim::run_result r = sim.run_as_program([] {
        engine_forget();
        init_engine(3, 4, 4);
        open_file(0, "C:\\Y.IDX", 0);
        uint8_t key[2] = {0, 2};
        add_key(0, key, 2, 0);
    });
    std::string site = engine_fatal_site ? engine_fatal_site : "";
    engine_forget();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(sim.output, "\nkeyed-file fatal error #240.");
    EXPECT_EQ(site, "fetch_node");
    EXPECT_EQ(file_bytes("Y.IDX"), b); // nothing was written back
}

} // namespace
} // namespace engine_test

namespace engine_test {
namespace {

TEST_F(errors_test, key_operations_refuse_a_fixed_length_file)
{
    ASSERT_EQ(create_data_file(0, "C:\\K.DAT", 1000, 4096, 0), 0);
    bytes before = file_bytes("K.DAT");
    uint8_t key[4] = {1, 2, 3, 4}, found[4];
    EXPECT_EQ(add_key(0, key, 5, 0), err_wrong_file_type);
    EXPECT_EQ(find_key_at_least(0, key, found), 0);
    EXPECT_EQ(engine_error, err_wrong_file_type);
    EXPECT_EQ(delete_key(0, key, 5), err_wrong_file_type);
    EXPECT_EQ(file_bytes("K.DAT"), before);
}

} // namespace
} // namespace engine_test

namespace engine_test {
namespace {

// A reused area whose old data hold bytes that look like an area header:
// when a write of a splitting record fails, the area keeps its whole space
// (the areas still follow one another), and the write goes through once
// the disk takes it again.
TEST_F(errors_test, failed_split_keeps_the_area_whole)
{
    for (uint32_t nth = 1; nth <= 3; nth++) {
        SCOPED_TRACE(nth);
        engine_forget();
        ASSERT_EQ(init_engine(10, 32, 4), 0);
        std::filesystem::remove(host_path("S.VAR"));
        ASSERT_EQ(create_data_file(0, "C:\\S.VAR", 8, 1024, mode_variable), 0);
        int32_t p = new_variable_record(0, 300);
        bytes old(300, 0x33);
        const uint8_t fake[6] = {0xFA, 0xFA, 0x10, 0x00, 0x10, 0x00};
        std::memcpy(old.data() + 20, fake, sizeof fake);
        ASSERT_EQ(write_variable_record(0, p, old.data(), 300), 0);
        ASSERT_EQ(release_variable_space(0, p), 0);
        ASSERT_EQ(new_variable_record(0, 20), p);
        bytes data(20, 0x44);
        sim.fail_call(0x40, nth, dos_err_access_denied, true);
        EXPECT_EQ(write_variable_record(0, p, data.data(), 20), err_short_write);
        sim.clear_faults();
        bytes f = file_bytes("S.VAR");
        EXPECT_EQ(u16(f, static_cast<size_t>(p) - 4), 300); // space
        engine_check::options o;
        o.handed_out.insert(p);
        std::vector<std::string> lines;
        for (const engine_check::finding& x : engine_check::check_image("S.VAR", f, o))
            lines.push_back(engine_check::describe(x));
        EXPECT_EQ(lines, std::vector<std::string>{});
        ASSERT_EQ(write_variable_record(0, p, data.data(), 20), 0);
        bytes back(20);
        EXPECT_EQ(read_variable_record(0, p, back.data(), 20), 0);
        EXPECT_EQ(back, data);
        EXPECT_EQ(check("S.VAR"), std::vector<std::string>{});
        ASSERT_EQ(close_file(0, 0), 0);
    }
}

} // namespace
} // namespace engine_test
