// File and handle services of the simulated DOS kernel.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/dos.h"
#include "tests/support/sim_fixture.h"

namespace {

TEST(Smoke, CreateWriteReadSearch)
{
    test::sim_fixture f;
    uint16_t h = 0;
    ASSERT_EQ(0, dos_create("hello.txt", 0, &h));
    uint16_t n = 0;
    ASSERT_EQ(0, dos_write(h, "abc", 3, &n));
    EXPECT_EQ(3, n);
    EXPECT_EQ(0, dos_set_file_time(h, 0x1ECE, 0x901F));
    EXPECT_EQ(0, dos_close(h));
    EXPECT_TRUE(std::filesystem::exists(f.root() / "HELLO.TXT"));
    ASSERT_EQ(0, dos_open("HELLO.TXT", open_read, &h));
    char buf[8] = {};
    EXPECT_EQ(0, dos_read(h, buf, 8, &n));
    EXPECT_EQ(3, n);
    uint16_t d, t;
    EXPECT_EQ(0, dos_get_file_time(h, &d, &t));
    EXPECT_EQ(0x901F, t);
    dos_close(h);
    ASSERT_EQ(0, dos_mkdir("SUB"));
    far_ptr where;
    search_record* s = static_cast<search_record*>(conventional_alloc(sizeof(search_record), &where));
    dos_set_dta(where);
    ASSERT_EQ(0, dos_find_first("*.*", 0x17));
    EXPECT_STREQ("HELLO.TXT", search_name(s));
    EXPECT_EQ(0x901F, search_time(s));
    ASSERT_EQ(0, dos_find_next());
    EXPECT_STREQ("SUB", search_name(s));
    EXPECT_EQ(dos_err_no_more_files, dos_find_next());
    ASSERT_EQ(0, dos_chdir("SUB"));
    ASSERT_EQ(0, dos_find_first("*.*", 0x17));
    EXPECT_STREQ(".", search_name(s));
    ASSERT_EQ(0, dos_find_next());
    EXPECT_STREQ("..", search_name(s));
    EXPECT_EQ(dos_err_no_more_files, dos_find_next());
    char cwd[64];
    EXPECT_EQ(0, dos_get_cwd(0, cwd));
    EXPECT_STREQ("SUB", cwd);
}

} // namespace
