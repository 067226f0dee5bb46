// Touch recording: the hash and bit examples, the flush periods, creation
// of the touch file, and two workstations sharing it on one drive.
#include "tests/watch/watch_fixture.h"
#include "watch/monitor.h"

namespace {

using watchtest::schedule_config;
using watchtest::watch_fixture;

const uint16_t moduli[4] = {31963, 31973, 31981, 31991};

TEST(touch_hash, the_examples)
{
    struct {
        const char* path;
        uint16_t bits[4];
    } cases[] = {
        {"\\DIR\\FILE.TXT", {3293, 3083, 2915, 2705}},
        {"\\PROJECTS\\ACCOUNTS\\LEDGER\\YEAREND\\JANUARY\\SUMMARY.DAT", {22068, 32, 1851, 12460}},
        {"abc", {683, 683, 683, 683}},
    };
    for (const auto& c : cases)
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(path_hash(c.path, moduli[i]), c.bits[i]) << c.path << " " << moduli[i];
}

bool bit_set(const std::string& map, uint16_t n) { return (static_cast<uint8_t>(map[n >> 3]) >> (n & 7)) & 1; }

using watchtest::read_host;

struct touch : watch_fixture {
    std::filesystem::path touch_file() { return f.root() / "ZEM" / "ASFT.PAC"; }

    // Ticks one at a time with an examined open after each; the ticks after
    // which the open also flushed (the touch file was opened by the monitor).
    std::vector<int> flush_ticks(int n, const std::string& probe)
    {
        std::vector<int> at;
        f.count_calls(0x3D);
        for (int i = 1; i <= n; i++) {
            ticks(1);
            uint32_t before = f.calls_of(0x3D);
            open_file(probe);
            if (f.calls_of(0x3D) - before > 1)
                at.push_back(i);
        }
        return at;
    }
};

TEST_F(touch, the_first_flush_creates_the_file_with_the_four_bits)
{
    std::filesystem::create_directories(f.root() / "DIR");
    make_file("C:\\DIR\\FILE.TXT", 10);
    install();
    EXPECT_EQ(open_file("c:\\dir\\file.txt"), 0);
    EXPECT_FALSE(std::filesystem::exists(touch_file())) << "no flush requested yet";
    EXPECT_EQ(f.pc().peek8(far_add(ctl_far(offsetof(ctl_block, touch_map)), 4096)), 1) << "touch_dirty";
    flush_ticks(92, "C:\\DIR\\FILE.TXT");
    std::string map = read_host(touch_file());
    ASSERT_EQ(map.size(), 4096u);
    int set = 0;
    for (uint16_t n = 0; n < 32768; n++)
        set += bit_set(map, n);
    EXPECT_EQ(set, 4);
    for (uint16_t n : {3293, 3083, 2915, 2705})
        EXPECT_TRUE(bit_set(map, n)) << n;
    EXPECT_EQ(f.pc().peek8(far_add(ctl_far(offsetof(ctl_block, touch_map)), 4096)), 0);
}

TEST_F(touch, zero_length_files_and_phantoms_are_never_touched)
{
    make_file("C:\\EMPTY.DAT", 0);
    make_phantom("C:\\OLD.DAT");
    watchtest::write_file(touch_file(), std::string(4096, '\0'));
    install();
    open_file("C:\\EMPTY.DAT");
    open_file("C:\\OLD.DAT");
    open_file("C:\\OLD.DAT");
    EXPECT_EQ(f.pc().peek8(far_add(ctl_far(offsetof(ctl_block, touch_map)), 4096)), 0);
}

TEST_F(touch, the_flush_period_is_the_touch_rate_up_to_five_seconds)
{
    struct {
        int16_t rate;
        int period; // ticks
    } cases[] = {{12, 3 * 91}, {0, 91}, {10, 2 * 91}};
    make_file("C:\\DATA.DAT", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        std::filesystem::remove(touch_file());
        schedule_config cfg;
        cfg.touch_rate = c.rate;
        if (c.rate == 12)
            install(cfg);
        else { // the resident copy's record takes the rate
            watchtest::write_file(f.root() / "ZEM" / "ASDB.PAC", watchtest::catalog_bytes(cfg));
            f.pc().poke16(far_add(ctl_far(offsetof(ctl_block, asdb_record)), 24), static_cast<uint16_t>(c.rate));
        }
        f.pc().poke8(far_add(ctl_far(offsetof(ctl_block, touch_map)), 4096), 1); // always something to write
        std::vector<int> at = flush_ticks(4 * c.period + 2 * 91, "C:\\DATA.DAT");
        ASSERT_GE(at.size(), 3u);
        EXPECT_EQ(at[1] - at[0], c.period);
        EXPECT_EQ(at[2] - at[1], c.period);
    }
}

// Two workstations: drive C of both is the same host directory.
TEST(touch_workstations, both_sets_of_bits_end_up_in_the_file)
{
    std::filesystem::path shared =
        std::filesystem::temp_directory_path() / ("velmora-watch-net-" + std::to_string(getpid()));
    std::filesystem::create_directories(shared / "ZEM");
    std::filesystem::create_directories(shared / "DIR");
    watchtest::write_file(shared / "ZEM" / "ASDB.PAC", watchtest::catalog_bytes({}));
    std::string outside(4096, '\0');
    outside[4095] = '\x80'; // a bit some other workstation wrote
    watchtest::write_file(shared / "ZEM" / "ASFT.PAC", outside);
    watchtest::write_file(shared / "DIR" / "FILE.TXT", "data");
    watchtest::write_file(shared / "abc", "data");
    sim::machine_desc m;
    sim::drive_desc c;
    c.letter = 'C';
    c.dir = shared.string();
    c.kind = sim::drive_kind::network;
    m.drives['C'] = c;
    m.drive = 'C';
    m.clock = "1995-06-14 18:05:00";
    test::sim_fixture one(m), two(m);
    for (test::sim_fixture* ws : {&one, &two})
        ASSERT_EQ(sim::run_program(ws->pc(), "zemwatch", " /on").end, sim::run_end::resident) << ws->output;
    auto open_then_flush = [](test::sim_fixture& ws, const char* path) {
        for (int i = 0; i < 2 * 91 + 1; i++)
            sim::deliver_tick(ws.pc());
        ws.run_as_program([path] {
            uint16_t h = 0;
            if (dos_open(path, open_read, &h) == 0)
                dos_close(h);
        });
    };
    open_then_flush(one, "C:\\DIR\\FILE.TXT");
    open_then_flush(two, "C:\\ABC");
    std::string map = read_host(shared / "ZEM" / "ASFT.PAC");
    ASSERT_EQ(map.size(), 4096u);
    for (uint16_t n : {3293, 3083, 2915, 2705})
        EXPECT_TRUE(bit_set(map, n)) << "first workstation's bit " << n;
    for (uint16_t m2 : moduli)
        EXPECT_TRUE(bit_set(map, path_hash("\\ABC", m2))) << "second workstation's bit";
    EXPECT_TRUE(bit_set(map, 32767)) << "the bit from outside";
    std::filesystem::remove_all(shared);
}

} // namespace

namespace {

// A touch file that can be neither opened nor created (a directory of that
// name) fails every flush; the hook goes on examining opens.
TEST_F(touch, a_failing_touch_file_does_not_silence_the_monitor)
{
    make_file("C:\\DATA.DAT", 5);
    make_phantom("C:\\OLD.DAT");
    install();
    std::filesystem::create_directories(touch_file());
    flush_ticks(3 * 91, "C:\\DATA.DAT");
    EXPECT_EQ(ctl_word(offsetof(ctl_block, touch_io_busy)), 0);
    EXPECT_EQ(open_file("C:\\OLD.DAT"), dos_err_file_not_found);
    EXPECT_EQ(key_waits, 1);
}

} // namespace
