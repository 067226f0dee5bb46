// Access stamps of node buffers and files when their 16-bit counter wraps:
// the order of the stamps survives, and the one stamped last is the most
// recent.
#include <vector>

#include "engine/control.h"
#include "engine/node.h"
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

struct wrap_case {
    const char* what;
    std::vector<uint16_t> before; // stamps of cells 0, 1, 2 (counter at 65535)
    int stamped;                  // the cell stamped next
    std::vector<uint16_t> after;
    int least_recent; // the buffer the pool gives up next
};

const wrap_case wrap_cases[] = {
    {"oldest 5: all move down by 4", {5, 65535, 700}, 1, {1, 65532, 696}, 0},
    {"oldest 1: renumbered in order", {1, 65535, 700}, 1, {1, 4, 2}, 0},
    {"oldest 1, equal stamps stay equal", {1, 700, 700}, 0, {3, 2, 2}, 2},
};

class stamp_test : public engine_fixture {
protected:
    void SetUp() override
    {
        engine_forget();
        ASSERT_EQ(init_engine(3, 3, 4), 0);
    }
};

TEST_F(stamp_test, buffer_stamps_keep_their_order_on_wrap)
{
    for (const wrap_case& c : wrap_cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 3; i++)
            eng.buffers[i].stamp = c.before[static_cast<size_t>(i)];
        eng.buffer_counter = 65535;
        stamp_buffer(&eng.buffers[c.stamped]);
        std::vector<uint16_t> after;
        for (int i = 0; i < 3; i++)
            after.push_back(eng.buffers[i].stamp);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(take_buffer(), &eng.buffers[c.least_recent]);
    }
}

TEST_F(stamp_test, file_stamps_keep_their_order_on_wrap)
{
    for (const wrap_case& c : wrap_cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 3; i++)
            eng.files[i].stamp = c.before[static_cast<size_t>(i)];
        eng.file_counter = 65535;
        stamp_entry(&eng.files[c.stamped]);
        std::vector<uint16_t> after;
        for (int i = 0; i < 3; i++)
            after.push_back(eng.files[i].stamp);
        EXPECT_EQ(after, c.after);
    }
}

} // namespace
} // namespace engine_test
