// A damaged index whose links run in a circle: every search, traversal and
// change that walks the circle ends through the fatal routine instead of
// going round for ever.
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

class link_cycle_test : public engine_fixture {
protected:
    // Two empty leaves under a root (512 and 1024, root 1536), linked to
    // each other in both directions on both sides; the right leaf's high
    // key is 0000, so that every key above the left leaf's bound goes right.
    void make_ring()
    {
        ASSERT_EQ(create_index_file(0, "C:\\R.IDX", 2, 0, 0, 0, 512, 0), 0);
        for (int i = 1; i <= 83; i++)
            ASSERT_EQ(add_key(0, key2(i).data(), i * 10, 0), 0);
        for (int i = 1; i <= 83; i++)
            ASSERT_EQ(delete_key(0, key2(i).data(), i * 10), 0);
        ASSERT_EQ(close_file(0, 0), 0);
        bytes b = file_bytes("R.IDX");
        ASSERT_EQ(u32(b, 40), 1536u);
        for (size_t at : {512u, 516u})
            b[at] = 0x00, b[at + 1] = 0x04; // 1024
        for (size_t at : {1024u, 1028u})
            b[at] = 0x00, b[at + 1] = 0x02; // 512
        size_t high = 1024 + 14 + 82 * 6 + 4;
        b[high] = b[high + 1] = 0;
        put_file_bytes("R.IDX", b);
    }
};

// The operations run as programs that end in the fatal routine: they hold
// nothing that needs a destructor.
const uint8_t low[2] = {0, 10}, high[2] = {0, 60};

void find_high() { find_key(0, high); }
void at_least_low()
{
    uint8_t f[2];
    find_key_at_least(0, low, f);
}
void add_high() { add_key(0, high, 600, 0); }
void delete_high() { delete_key(0, high, 600); }
void first()
{
    uint8_t f[2];
    first_key(0, f);
}
void last()
{
    uint8_t f[2];
    last_key(0, f);
}
void next_from_low()
{
    uint8_t f[2];
    find_key(0, low);
    next_key(0, f);
}
void previous_from_low()
{
    uint8_t f[2];
    find_key(0, low);
    previous_key(0, f);
}

TEST_F(link_cycle_test, walks_around_a_ring_of_links_end_fatally)
{
    make_ring();
    struct row {
        const char* what;
        void (*operate)();
    };
    const row rows[] = {
        {"find_key", find_high},     {"find_key_at_least", at_least_low},
        {"add_key", add_high},       {"delete_key", delete_high},
        {"first_key", first},        {"last_key", last},
        {"next_key", next_from_low}, {"previous_key", previous_from_low},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sim.output.clear();
        void (*operate)() = r.operate;
        sim::run_result res = sim.run_as_program([operate] {
            engine_forget();
            init_engine(3, 4, 4);
            open_file(0, "C:\\R.IDX", 0);
            operate();
        });
        std::string site = engine_fatal_site ? engine_fatal_site : "";
        engine_forget();
        EXPECT_EQ(res.end, sim::run_end::exited);
        EXPECT_EQ(res.code, 0);
        EXPECT_EQ(sim.output, "\nkeyed-file fatal error #240.");
        EXPECT_EQ(site, "step_walk") << "the walk along the links counts its steps";
    }
}

} // namespace
} // namespace engine_test
