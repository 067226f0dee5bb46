// Program runs on the simulated PC: fresh static data, exit codes, staying
// resident with a hook, nested programs, the end of keyboard input.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/dos.h"
#include "sim/machine/process.h"
#include "tests/support/sim_fixture.h"

namespace {

struct loader : ::testing::Test {
    static void SetUpTestSuite()
    {
        for (const char* e : {"count", "resident", "ask", "child"})
            sim::register_program(std::string("probe-") + e, "probe_program.so", e, "PROBE.EXE", 0x400);
        sim::register_program("probe-unique", "probe_unique.so", "unique", "PROBE.EXE", 0x400);
    }
    test::sim_fixture f;
};

TEST_F(loader, every_run_starts_with_fresh_static_data)
{
    for (int i = 0; i < 2; i++) {
        sim::run_result r = sim::run_program(f.pc(), "probe-count", "");
        EXPECT_EQ(r.end, sim::run_end::exited);
        EXPECT_EQ(r.code, 1);
    }
    EXPECT_EQ(f.output, "first run\nfirst run\n");
}

// An inline function's static is fresh in every run too.
TEST_F(loader, an_inline_functions_static_is_fresh_in_every_run)
{
    for (int i = 0; i < 3; i++) {
        sim::run_result r = sim::run_program(f.pc(), "probe-unique", "");
        EXPECT_EQ(r.code, 1) << "run " << i;
    }
}

TEST_F(loader, a_resident_program_keeps_its_memory_and_its_hook)
{
    sim::run_result r = sim::run_program(f.pc(), "probe-resident", "");
    ASSERT_EQ(r.end, sim::run_end::resident);
    far_ptr block = dos_get_vector(0x80);
    ASSERT_FALSE(far_is_null(block));
    EXPECT_EQ(f.pc().peek_text(block, 4), "PRB1");
    for (int i = 0; i < 2; i++) { // from another program: passes the resident hook
        regs v{};
        v.ax = 0x3000;
        intr(0x21, &v);
    }
    EXPECT_EQ(f.pc().peek8(far_add(block, 4)), 2);
}

TEST_F(loader, end_of_input_ends_the_program_and_the_one_that_ran_it)
{
    std::ofstream(f.root() / "ASK.EXE") << "VELMORA-PROGRAM probe-ask\r\n";
    f.pc().on_key_wait = [] { return sim::key_wait_result::end_of_input; };
    sim::run_result r = sim::run_program(f.pc(), "probe-child", "");
    EXPECT_EQ(r.end, sim::run_end::no_input);
    EXPECT_EQ(r.code, 1);
}

TEST_F(loader, a_child_reads_the_key_and_its_exit_code_reaches_the_parent)
{
    std::ofstream(f.root() / "ASK.EXE") << "VELMORA-PROGRAM probe-ask\r\n";
    f.pc().on_key_wait = [this] {
        f.pc().push_key('A', 0x1E);
        return sim::key_wait_result::keys_ready;
    };
    sim::run_result r = sim::run_program(f.pc(), "probe-child", "");
    EXPECT_EQ(r.end, sim::run_end::exited);
    EXPECT_EQ(r.code, 'A');
}

} // namespace
