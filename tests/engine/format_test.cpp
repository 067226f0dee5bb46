// The engine's file formats byte for byte: header regions, growth, area
// headers, node geometry, the first splits.
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

class format_test : public engine_fixture {};

TEST_F(format_test, header_regions_by_kind)
{
    struct row {
        const char* name;
        int kind;      // 0 fixed, 1 variable, 2 index
        uint16_t arg;  // record length, or member count
        size_t region; // bytes before the first record or node
    };
    const row rows[] = {
        {"R16.DAT", 0, 16, 128}, {"R28.DAT", 0, 28, 140}, {"R36.DAT", 0, 36, 144},
        {"R44.DAT", 0, 44, 132}, {"R5.DAT", 0, 5, 130},   {"VAR.DAT", 1, 0, 512},
        {"I0.IDX", 2, 0, 512},   {"I7.IDX", 2, 7, 512},   {"I9.IDX", 2, 9, 1024},
    };
    int16_t file = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string path = std::string("C:\\") + r.name;
        int16_t rc = r.kind == 0 ? create_data_file(file, path.c_str(), r.arg, 1024, 0)
                     : r.kind == 1
                         ? create_data_file(file, path.c_str(), 0, 1024, mode_variable)
                         : create_index_file(file, path.c_str(), 8, 0, 0, static_cast<int16_t>(r.arg), 1024, 0);
        ASSERT_EQ(rc, 0);
        bytes b = file_bytes(r.name);
        ASSERT_GE(b.size(), r.region);
        EXPECT_EQ(u16(b, 0), 97);
        EXPECT_EQ(u32(b, 28), r.region - 1); // logical_end
        EXPECT_EQ(u32(b, 32), r.region - 1); // physical_end
        EXPECT_EQ(check(r.name), std::vector<std::string>{});
        file = static_cast<int16_t>(file + 1 + (r.kind == 2 ? r.arg : 0));
    }
}

TEST_F(format_test, variable_file_header_block_and_zero_region)
{
    ASSERT_EQ(create_data_file(0, "C:\\V.DAT", 2, 1024, mode_variable), 0);
    bytes b = file_bytes("V.DAT");
    ASSERT_EQ(b.size(), 512u);
    // format 97, node 512, record length 2, extension 1024, mode 4, type 2
    EXPECT_EQ(hex(bytes(b.begin(), b.begin() + 12)), "610000020200000404000200");
    EXPECT_EQ(b[18], 1);        // duplicates
    EXPECT_EQ(u16(b, 50), 492); // leaf_limit = (83 - 1) * 6
    EXPECT_EQ(u16(b, 52), 498); // node_limit
    EXPECT_EQ(u16(b, 54), 83);  // leaf_capacity
    EXPECT_EQ(u16(b, 56), 49);  // node_capacity
    EXPECT_EQ(u16(b, 58), 6);   // key_length
    for (size_t i = 64; i < 512; i++)
        ASSERT_EQ(b[i], 0) << "byte " << i;
}

TEST_F(format_test, first_variable_records_at_518_and_796)
{
    ASSERT_EQ(create_data_file(0, "C:\\V.DAT", 2, 512, mode_variable | mode_permanent), 0);
    EXPECT_EQ(new_variable_record(0, 272), 518);
    bytes b = file_bytes("V.DAT");
    EXPECT_EQ(hex(bytes(b.begin() + 512, b.begin() + 518)), "fafa10010000");
    bytes data(272, 0x5A);
    ASSERT_EQ(write_variable_record(0, 518, data.data(), 272), 0);
    b = file_bytes("V.DAT");
    EXPECT_EQ(hex(bytes(b.begin() + 512, b.begin() + 518)), "fafa10011001");
    EXPECT_EQ(new_variable_record(0, 78), 796);
    b = file_bytes("V.DAT");
    EXPECT_EQ(hex(bytes(b.begin() + 790, b.begin() + 796)), "fafa4e000000");
    EXPECT_EQ(check("V.DAT"), std::vector<std::string>{});
}

TEST_F(format_test, fixed_growth_premarks_slots_and_commits)
{
    ASSERT_EQ(create_data_file(0, "C:\\F.DAT", 36, 1048, 0), 0);
    sim.count_calls(0x40);
    EXPECT_EQ(new_fixed_record(0), 144);
    bytes b = file_bytes("F.DAT");
    ASSERT_EQ(b.size(), 1048u);
    EXPECT_EQ(u32(b, 32), 1047u); // physical_end
    for (size_t at = 144; at < 1048; at++) {
        bool slot = (at - 144) % 36 == 0 || at == 1047;
        ASSERT_EQ(b[at], slot ? 0xFF : 0x00) << "byte " << at;
    }
    uint32_t writes = sim.calls_of(0x40);
    EXPECT_EQ(new_fixed_record(0), 180);
    EXPECT_EQ(new_fixed_record(0), 216);
    EXPECT_EQ(sim.calls_of(0x40) - writes, 2u); // the two header writes only
    for (int32_t want = 252; want <= 1044; want += 36)
        ASSERT_EQ(new_fixed_record(0), want);
    EXPECT_EQ(new_fixed_record(0), 1080);
    b = file_bytes("F.DAT");
    EXPECT_EQ(u32(b, 32), 2095u);
    EXPECT_EQ(b.size(), 2096u);
    EXPECT_EQ(check("F.DAT"), std::vector<std::string>{});
}

TEST_F(format_test, growth_at_least_extension_writes_nothing_more)
{
    ASSERT_EQ(create_data_file(0, "C:\\F.DAT", 100, 64, 0), 0);
    EXPECT_EQ(new_fixed_record(0), 200);
    bytes b = file_bytes("F.DAT");
    EXPECT_EQ(u32(b, 28), 299u);
    EXPECT_EQ(u32(b, 32), 299u);
    EXPECT_EQ(b.size(), 200u); // the record itself is not written yet
    // Released unwritten, it goes on the chain all the same.
    EXPECT_EQ(release_fixed_record(0, 200), 0);
    b = file_bytes("F.DAT");
    EXPECT_EQ(hex(bytes(b.begin() + 200, b.end())), "ff00000000");
    EXPECT_EQ(u32(b, 24), 200u); // free_chain
}

// A damaged header with record length 0 and a logical end behind the
// physical end: growth marks the new physical end and comes back.
TEST_F(format_test, growth_of_a_file_with_record_length_0_ends)
{
    ASSERT_EQ(create_data_file(0, "C:\\Z.DAT", 8, 1024, 0), 0);
    ASSERT_EQ(close_file(0, 0), 0);
    bytes b = file_bytes("Z.DAT");
    b[4] = b[5] = 0;        // record_length
    b[28] = 200, b[29] = 0; // logical_end
    b[32] = 100, b[33] = 0; // physical_end
    put_file_bytes("Z.DAT", b);
    ASSERT_EQ(open_file(0, "C:\\Z.DAT", 0), 0);
    EXPECT_EQ(new_fixed_record(0), 201);
    b = file_bytes("Z.DAT");
    EXPECT_EQ(u32(b, 32), 1023u);
    EXPECT_EQ(b.size(), 1024u);
    EXPECT_EQ(b[1023], 0xFF);
}

} // namespace
} // namespace engine_test
