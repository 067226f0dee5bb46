// The NetWare shell stand-in: connections, the drive and server tables,
// directory handles and paths, answered from the machine description.
#include <gtest/gtest.h>

#include "platform/netware.h"
#include "tests/sim/sim_test_util.h"
#include "tests/support/sim_fixture.h"

namespace {

using simtest::fs::path;

// C fixed; F, G and H network drives on servers ONE, TWO and ONE; the
// current drive is given.
class network {
public:
    // With servers false the three network drives stay, but none names a server, which is how the
    // tests get a machine without connections.
    explicit network(char current, bool servers = true)
    {
        dir.sub("f/USERS/BOB");
        dir.sub("c");
        dir.sub("g");
        dir.sub("h");
        sim::drive_desc f = simtest::drive('F', dir.path() / "f", sim::drive_kind::network);
        sim::drive_desc g = simtest::drive('G', dir.path() / "g", sim::drive_kind::network);
        sim::drive_desc h = simtest::drive('H', dir.path() / "h", sim::drive_kind::network);
        if (servers) {
            // F comes first in the description, so ONE becomes connection 1 and TWO connection 2;
            // H names ONE again and shares connection 1.
            f.server = "ONE";
            g.server = "TWO";
            h.server = "ONE";
            // F and G name no volume, and the directory path test expects SYS for them; H shows
            // that a named volume is used instead.
            h.volume = "VOL1";
        }
        sim::machine_desc m = simtest::machine({simtest::drive('C', dir.path() / "c"), f, g, h});
        m.drive = current;
        // Built last, since the description needs the host directories made above.
        pc.reset(new test::sim_fixture(m));
    }

private:
    // Declared before pc and therefore destroyed after it: the directories outlast the simulated
    // machine that uses them.
    simtest::temp_dir dir;
    std::unique_ptr<test::sim_fixture> pc;
};

TEST(netware, primary_and_default_connections)
{
    struct {
        char current;
        bool servers;
        uint8_t primary, default_id;
    } cases[] = {
        {'F', true, 1, 1},
        {'G', true, 2, 2},
        {'C', true, 1, 1}, // the current drive has no server: the first
        {'C', false, 0, 0},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so each case gets a machine of its own.
        network n(c.current, c.servers);
        EXPECT_EQ(c.primary, netware_primary_connection()) << c.current;
        EXPECT_EQ(c.default_id, netware_default_connection()) << c.current;
    }
}

TEST(netware, drive_and_server_tables)
{
    network n('F');
    // One byte for each of 32 drives, counted from A = 0, holding the connection number, or 0 for
    // a drive without a server.
    far_ptr drives = netware_drive_connection_table();
    uint8_t expected[32] = {};
    expected[5] = 1; // F
    expected[6] = 2; // G
    expected[7] = 1; // H
    for (uint16_t d = 0; d < 32; d++)
        EXPECT_EQ(expected[d], far_peek8(far_add(drives, d))) << "drive " << d;
    // Eight entries of 48 bytes each, in connection order: connection 1 is entry 0, and TWO starts
    // at offset 48. Entries not in use read as empty strings.
    far_ptr names = netware_server_name_table();
    const char* servers[8] = {"ONE", "TWO", "", "", "", "", "", ""};
    for (uint16_t i = 0; i < 8; i++) {
        char name[48];
        far_read(far_add(names, static_cast<uint16_t>(i * 48)), name, sizeof name);
        EXPECT_STREQ(servers[i], name) << "entry " << i;
    }
}

// Handles are counted per drive and not per connection: H shares connection 1 with F, yet has
// handle 3.
TEST(netware, directory_handles)
{
    network n('F');
    struct {
        uint8_t drive, handle, status;
    } cases[] = {
        {5, 1, 0x01},  {6, 2, 0x01}, {7, 3, 0x01}, // network drives: permanent handles
        {2, 0, 0x80},                              // C: local
        {10, 0, 0x00},                             // K: not there
    };
    for (const auto& c : cases) {
        // The filler value is in none of the expected results, so an output the call leaves
        // unwritten fails the check.
        uint8_t handle = 0xEE, status = 0xEE;
        netware_directory_handle(c.drive, &handle, &status);
        EXPECT_EQ(c.handle, handle) << "drive " << int(c.drive);
        EXPECT_EQ(c.status, status) << "drive " << int(c.drive);
    }
}

// Get Directory Path of a drive's handle: its volume and current directory.
TEST(netware, directory_path)
{
    network n('F');
    // Sets the directory of F in lower case; the reply is still expected in upper case, with
    // forward slashes.
    ASSERT_EQ(0, dos_chdir("F:\\users\\bob"));
    struct {
        uint8_t handle;
        uint8_t code;
        const char* path;
    } cases[] = {
        {1, 0, "SYS:USERS/BOB"},
        {2, 0, "SYS:"},
        {3, 0, "VOL1:"},
        {9, 0x9B, ""},
    };
    for (const auto& c : cases) {
        far_ptr req_at, reply_at;
        uint8_t* req = static_cast<uint8_t*>(conventional_alloc(4, &req_at));
        uint8_t* reply = static_cast<uint8_t*>(conventional_alloc(260, &reply_at));
        // The request starts with the length of what follows its length word, here the two bytes
        // for function and handle.
        req[0] = 2;
        req[2] = 0x01;
        req[3] = c.handle;
        // The reply's length word has its low byte first: 1 + 1 * 256 = 257, which fits in the 258
        // bytes left after the word.
        reply[0] = 1;
        reply[1] = 1; // 257
        EXPECT_EQ(c.code, netware_directory_request(req_at, reply_at)) << "handle " << int(c.handle);
        if (c.code == 0) {
            // The path is counted, not terminated: reply[2] holds its length, 13 for
            // "SYS:USERS/BOB", and the text follows.
            EXPECT_EQ(c.path, std::string(reinterpret_cast<char*>(reply + 3), reply[2]));
        }
    }
}

// Servers are numbered in the order the description names their drives.
TEST(netware, connections_in_the_descriptions_order)
{
    simtest::temp_dir dir;
    dir.sub("f");
    dir.sub("g");
    path ini = dir.path() / "m.ini";
    // G stands before F here, so TWO is connection 1 and ONE is 2. Numbering by drive letter would
    // give the reverse, which the network class cannot show because its drives are in letter
    // order.
    simtest::write_host(ini, "[machine]\ndrive = F\n[drive G]\ndir = g\nkind = network\nserver = TWO\n"
                             "[drive F]\ndir = f\nkind = network\nserver = ONE\n");
    sim::machine_desc m;
    std::string error;
    ASSERT_TRUE(sim::load_machine(ini.string(), &m, &error)) << error;
    test::sim_fixture f(m);
    EXPECT_EQ(2, netware_primary_connection());
    EXPECT_EQ(2, far_peek8(far_add(netware_drive_connection_table(), 5)));
    EXPECT_EQ(1, far_peek8(far_add(netware_drive_connection_table(), 6)));
}

} // namespace
