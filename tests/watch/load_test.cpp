// The resident monitor under load: 10,000 opens in every simulated second
// for three seconds, files and phantoms mixed. Every file opens, every
// phantom is refused with its alert, every opened file's bits reach the
// touch file, and the resident copy stays whole.
#include "tests/watch/watch_fixture.h"
#include "watch/monitor.h"

namespace {

using watchtest::watch_fixture;

const uint16_t moduli[4] = {31963, 31973, 31981, 31991};

bool bit_set(const std::string& map, uint16_t n) { return (static_cast<uint8_t>(map[n >> 3]) >> (n & 7)) & 1; }

TEST_F(watch_fixture, ten_thousand_opens_a_simulated_second)
{
    std::filesystem::create_directories(f.root() / "DATA");
    install();
    std::vector<std::string> files;
    for (int i = 0; i < 40; i++) {
        files.push_back("C:\\DATA\\F" + std::to_string(i) + ".DAT");
        make_file(files.back(), 10);
    }
    make_phantom("C:\\DATA\\OLD1.DAT");
    make_phantom("C:\\DATA\\OLD2.DAT");
    const int seconds = 3, ticks_a_second = 18, opens_a_tick = 10000 / ticks_a_second + 1;
    int opens = 0, opened = 0, refused = 0, phantom_opens = 0;
    for (int t = 0; t < seconds * ticks_a_second; t++) {
        ticks(1);
        for (int i = 0; i < opens_a_tick; i++, opens++) {
            if (i % 100 == 99) { // the two phantoms in turn: each is refused afresh
                phantom_opens++;
                refused += open_file(phantom_opens % 2 ? "C:\\DATA\\OLD1.DAT" : "C:\\DATA\\OLD2.DAT") ==
                           dos_err_file_not_found;
            } else {
                opened += open_file(files[static_cast<size_t>(opens) % files.size()]) == 0;
            }
        }
    }
    EXPECT_GE(opens, seconds * 10000);
    EXPECT_EQ(opened, opens - phantom_opens);
    EXPECT_EQ(refused, phantom_opens);
    EXPECT_EQ(key_waits, phantom_opens) << "one alert a refusal";
    ticks(6 * ticks_a_second); // past the flush period: the next examined open flushes
    EXPECT_EQ(open_file(files[0]), 0);
    ASSERT_NE(ctl().seg, 0) << "the resident copy is still found";
    std::string map = watchtest::read_host(f.root() / "ZEM" / "ASFT.PAC");
    ASSERT_EQ(map.size(), 4096u);
    for (const std::string& file : files)
        for (uint16_t m : moduli)
            EXPECT_TRUE(bit_set(map, path_hash(file.c_str() + 2, m))) << file;
    std::printf("%d opens in %d simulated seconds: %d opened, %d phantoms refused\n", opens, seconds, opened, refused);
}

} // namespace
