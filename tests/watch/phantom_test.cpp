// The DOS hook: phantoms refused through each of the three services and
// then opened without a second alert, /off and /on, the names examined.
#include "tests/watch/watch_fixture.h"
#include "watch/monitor.h"

namespace {

using watchtest::watch_fixture;

// A file control block open (0Fh) of the test program: AL.
uint8_t fcb_open(const std::string& drive_name_ext11, uint8_t drive)
{
    far_ptr at;
    uint8_t* fcb = static_cast<uint8_t*>(conventional_alloc(37, &at));
    fcb[0] = drive;
    memcpy(fcb + 1, drive_name_ext11.data(), 11);
    return dos_fcb_open(at);
}

int16_t exec_program(const std::string& path)
{
    uint8_t code = 0;
    return dos_exec(path.c_str(), "", &code);
}

TEST_F(watch_fixture, a_phantom_is_refused_once_then_opened_for_each_service)
{
    install();
    make_phantom("C:\\OLD.DAT");
    make_phantom("C:\\OLD.EXE");
    make_phantom("C:\\OLD.FCB");

    EXPECT_EQ(open_file("c:\\old.dat"), dos_err_file_not_found);
    EXPECT_EQ(key_waits, 1) << "the alert waited for a key";
    EXPECT_EQ(open_file("C:\\OLD.DAT"), 0) << "the same path again goes to DOS";
    EXPECT_EQ(key_waits, 1);

    EXPECT_EQ(exec_program("C:\\OLD.EXE"), dos_err_file_not_found);
    EXPECT_EQ(key_waits, 2);
    EXPECT_EQ(exec_program("C:\\OLD.EXE"), dos_err_bad_format) << "DOS itself saw the empty program";
    EXPECT_EQ(key_waits, 2);

    EXPECT_EQ(fcb_open("OLD     FCB", 3), 0xFF);
    EXPECT_EQ(key_waits, 3);
    EXPECT_EQ(fcb_open("OLD     FCB", 0), 0x00);
    EXPECT_EQ(key_waits, 3);
}

TEST_F(watch_fixture, after_off_a_phantom_opens_and_after_on_another_is_refused)
{
    install();
    make_phantom("C:\\A.DAT");
    make_phantom("C:\\B.DAT");
    ASSERT_EQ(open_file("C:\\A.DAT"), dos_err_file_not_found);
    run("/off");
    EXPECT_EQ(open_file("C:\\B.DAT"), 0);
    EXPECT_EQ(key_waits, 1);
    EXPECT_EQ(ctl_word(offsetof(ctl_block, int21_mark)), 1);
    run("/on");
    EXPECT_EQ(open_file("C:\\A.DAT"), 0) << "still the last phantom reported";
    EXPECT_EQ(open_file("C:\\B.DAT"), dos_err_file_not_found);
    EXPECT_EQ(key_waits, 2);
}

TEST_F(watch_fixture, even_seconds_wildcards_and_overlong_names_pass_unexamined)
{
    install();
    make_file("C:\\EMPTY.DAT", 0, 0x901D); // 58 seconds
    EXPECT_EQ(open_file("C:\\EMPTY.DAT"), 0);
    make_phantom("C:\\OLD.DAT");
    EXPECT_NE(open_file("C:\\OLD.D?T"), 0) << "DOS answers a wildcard name itself";
    EXPECT_EQ(key_waits, 0);
    std::string too_long = "C:\\" + std::string(140, 'A'); // beyond the hook's name buffer
    EXPECT_NE(open_file(too_long), 0);
    EXPECT_EQ(open_file("C:\\OLD.DAT"), dos_err_file_not_found) << "the hook goes on";
}

// normalize_path with C current and \WORK its current directory.
TEST_F(watch_fixture, names_are_examined_as_full_paths)
{
    std::filesystem::create_directories(f.root() / "WORK");
    std::filesystem::create_directories(f.root() / "DATA");
    ASSERT_EQ(dos_chdir("\\WORK"), 0);
    struct {
        const char* name;
        int rc;
        const char* full;
    } cases[] = {
        {"file.txt", 0, "C:\\WORK\\FILE.TXT"},  {"c:/dir/../data/x.dat", 0, "C:\\DATA\\X.DAT"},
        {"c:sub\\..\\a.b", 0, "C:\\WORK\\A.B"}, {"\\a\\b\\..", 0, "C:\\A\\"},
        {"FILE.", 0, "C:\\WORK\\FILE."},        {"*.dat", 1, nullptr},
        {"c:\\x\\a?.txt", 1, nullptr},          {"Q:rel.txt", 1, nullptr}, // relative on an invalid drive
    };
    for (const auto& c : cases) {
        char full[path_buffer_size] = "";
        EXPECT_EQ(normalize_path(c.name, full), c.rc) << c.name;
        if (c.full) {
            EXPECT_STREQ(full, c.full) << c.name;
        }
    }
    // A relative name that would not fit the target is not examined.
    std::string longname(126, 'A');
    char full[path_buffer_size];
    EXPECT_EQ(normalize_path(longname.c_str(), full), 1);
}

TEST_F(watch_fixture, the_name_in_a_file_control_block)
{
    far_ptr at;
    uint8_t* fcb = static_cast<uint8_t*>(conventional_alloc(44, &at));
    struct {
        std::vector<uint8_t> head;
        const char* name11;
        const char* want;
    } cases[] = {
        {{0}, "FILE       ", "FILE."},
        {{6}, "OLD     DAT", "F:OLD.DAT"},
        {{0xFF, 0, 0, 0, 0, 0, 0, 3}, "AB CD   E F", "C:ABCD.EF"},
    };
    for (const auto& c : cases) {
        memcpy(fcb, c.head.data(), c.head.size());
        memcpy(fcb + c.head.size(), c.name11, 11);
        char out[path_buffer_size];
        fcb_name(at, out);
        EXPECT_STREQ(out, c.want);
    }
}

} // namespace
