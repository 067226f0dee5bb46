// Handle services of the simulated DOS kernel: date and time words that
// survive exactly, the handle limit, sharing modes, zero-byte writes, device
// information and input status, and faults on demand.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/dos_call.h"
#include "sim/kernel/kernel.h"
#include "tests/sim/sim_test_util.h"
#include "tests/support/sim_fixture.h"

namespace {

using simtest::fs::path;

// ---- date and time words -------------------------------------------------------

struct stamp_case {
    const char* name;
    uint16_t date, time;
    uint16_t size;
};

constexpr uint16_t date_1995_06_14 = (15 << 9) | (6 << 5) | 14;
constexpr uint16_t time_62_seconds = (18 << 11) | (5 << 5) | 31; // 18:05, seconds field 31
constexpr uint16_t time_58_seconds = (23 << 11) | (59 << 5) | 29;
constexpr uint16_t date_2099_12_31 = (119 << 9) | (12 << 5) | 31;

const stamp_case stamp_cases[] = {
    {"PHANTOM.DAT", date_1995_06_14, time_62_seconds, 0}, // a phantom: empty, 62 seconds
    {"DATA.DAT", date_1995_06_14, time_62_seconds, 700},  // with data
    {"LATE.DAT", date_2099_12_31, time_58_seconds, 1},
    {"MIDNIGHT", (1 << 5) | 1, 0, 3}, // 1980-01-01 00:00:00
};

uint16_t search_word(const char* name, bool time)
{
    far_ptr where;
    search_record* s = static_cast<search_record*>(conventional_alloc(sizeof(search_record), &where));
    dos_set_dta(where);
    EXPECT_EQ(0, dos_find_first(name, 0));
    return time ? search_time(s) : search_date(s);
}

void expect_words(const stamp_case& c, const char* when)
{
    uint16_t h = 0, date = 0, time = 0;
    ASSERT_EQ(0, dos_open(c.name, open_read, &h)) << c.name << " " << when;
    EXPECT_EQ(0, dos_get_file_time(h, &date, &time));
    dos_close(h);
    EXPECT_EQ(c.date, date) << c.name << " " << when;
    EXPECT_EQ(c.time, time) << c.name << " " << when;
    EXPECT_EQ(c.date, search_word(c.name, false)) << c.name << " " << when;
    EXPECT_EQ(c.time, search_word(c.name, true)) << c.name << " " << when;
}

// The words set before the close are what every later look finds, also on
// a PC started afresh on the same host directory; an open for writing that
// writes nothing keeps them.
TEST(file_times, words_survive_close_reopen_search_and_restart)
{
    simtest::temp_dir dir;
    sim::machine_desc m = simtest::machine({simtest::drive('C', dir.path())});
    {
        test::sim_fixture f(m);
        for (const stamp_case& c : stamp_cases) {
            uint16_t h = 0, stored = 0;
            ASSERT_EQ(0, dos_create(c.name, 0, &h));
            std::string data(c.size, 'x');
            ASSERT_EQ(0, dos_write(h, data.data(), c.size, &stored));
            ASSERT_EQ(0, dos_set_file_time(h, c.date, c.time));
            ASSERT_EQ(0, dos_close(h));
            expect_words(c, "after close");
            ASSERT_EQ(0, simtest::open_close(c.name, open_read_write));
            expect_words(c, "after an open for writing");
        }
    }
    test::sim_fixture again(m);
    for (const stamp_case& c : stamp_cases)
        expect_words(c, "on a new PC");
}

// A write after 5701h gives the file the clock's time at close, as DOS does.
TEST(file_times, write_after_stamp_takes_the_clock)
{
    test::sim_fixture f; // clock 1995-06-14 18:05:00
    uint16_t h = 0, stored = 0, date = 0, time = 0;
    ASSERT_EQ(0, dos_create("LATER.DAT", 0, &h));
    ASSERT_EQ(0, dos_set_file_time(h, date_2099_12_31, time_62_seconds));
    ASSERT_EQ(0, dos_write(h, "x", 1, &stored));
    ASSERT_EQ(0, dos_close(h));
    ASSERT_EQ(0, dos_open("LATER.DAT", open_read, &h));
    ASSERT_EQ(0, dos_get_file_time(h, &date, &time));
    dos_close(h);
    EXPECT_EQ(date_1995_06_14, date);
    EXPECT_EQ((18 << 11) | (5 << 5), time);
}

// ---- the handle limit --------------------------------------------------------------

// With files = N a process has N handles, 5 of them standard: N - 5 opens
// succeed, the next fails with 4, a close makes room again; temporary files
// count the same.
TEST(handle_limit, next_open_fails_with_too_many_open_files)
{
    for (int files : {20, 8}) {
        simtest::temp_dir dir;
        sim::machine_desc m = simtest::machine({simtest::drive('C', dir.path())});
        m.files = files;
        test::sim_fixture f(m);
        simtest::write_host(dir.path() / "A.DAT", "a");
        std::vector<uint16_t> open;
        for (int i = 0; i < files - 5; i++) {
            uint16_t h = 0;
            ASSERT_EQ(0, dos_open("A.DAT", open_read, &h)) << "files " << files << " open " << i;
            open.push_back(h);
        }
        uint16_t h = 0;
        char temp[32] = "C:\\";
        EXPECT_EQ(dos_err_too_many_open, dos_open("A.DAT", open_read, &h)) << "files " << files;
        EXPECT_EQ(dos_err_too_many_open, dos_create_temp(temp, 0, &h)) << "files " << files;
        EXPECT_EQ(dos_err_too_many_open, dos_create("B.DAT", 0, &h)) << "files " << files;
        EXPECT_FALSE(simtest::fs::exists(dir.path() / "B.DAT"));
        ASSERT_EQ(0, dos_close(open.back()));
        EXPECT_EQ(0, dos_open("A.DAT", open_read, &h)) << "files " << files;
    }
}

// A program's end closes its files; a child inherits the parent's handles.
TEST(handle_limit, program_end_closes_its_files)
{
    test::sim_fixture f;
    simtest::write_host(f.root() / "A.DAT", "a");
    for (int run = 0; run < 3; run++) {
        sim::run_result r = f.run_as_program([]() {
            uint16_t h = 0;
            while (dos_open("A.DAT", open_read | share_deny_none, &h) == 0) {
            }
            dos_exit(0);
        });
        EXPECT_EQ(sim::run_end::exited, r.end);
    }
    uint16_t h = 0;
    EXPECT_EQ(0, dos_open("A.DAT", open_read | share_deny_all, &h)); // nothing of the runs stayed open
}

// ---- sharing modes ------------------------------------------------------------------

constexpr int no_first_open = -1;

struct sharing_case {
    int first;          // mode of the open that holds the file, or none
    uint8_t second;     // mode of the next open
    bool other_process; // the next open comes from a child program
    bool read_only;     // the file has the read-only attribute
    int16_t expected;   // result of the next open
};

const sharing_case sharing_cases[] = {
    {share_compat | open_read, share_compat | open_read_write, false, false, 0},
    {share_compat | open_read, share_compat | open_read, true, false, dos_err_sharing},
    {share_compat | open_read, share_compat | open_read, true, true, 0}, // read-only: acts as deny-write
    {share_compat | open_read, share_deny_none | open_read, false, true, 0},
    {share_compat | open_read_write, share_deny_none | open_read, false, false, dos_err_sharing},
    {share_deny_none | open_read_write, share_compat | open_read, false, false, dos_err_sharing},
    {share_deny_all | open_read, share_deny_none | open_read, false, false, dos_err_sharing},
    {share_deny_all | open_read, share_deny_all | open_read, true, false, dos_err_sharing},
    {share_deny_write | open_read, share_deny_write | open_read, true, false, 0},
    {share_deny_write | open_read, share_deny_none | open_write, false, false, dos_err_sharing},
    {share_deny_none | open_read_write, share_deny_read | open_read, false, false, dos_err_sharing},
    {share_deny_none | open_read, share_deny_write | open_read_write, true, false, 0},
    {share_deny_none | open_write, share_deny_write | open_read, false, false, dos_err_sharing},
    {share_deny_read | open_write, share_deny_none | open_write, true, false, 0},
    {share_deny_none | open_read_write, share_deny_none | open_read_write, true, false, 0},
    {no_first_open, share_deny_none | open_write, false, true, dos_err_access_denied},
    {no_first_open, share_compat | open_read_write, false, true, dos_err_access_denied},
    {no_first_open, 0x03, false, false, dos_err_invalid_access},
};

TEST(sharing, modes_across_processes_and_within_one)
{
    int row = 0;
    for (const sharing_case& c : sharing_cases) {
        test::sim_fixture f;
        simtest::write_host(f.root() / "S.DAT", "shared");
        if (c.read_only) {
            ASSERT_EQ(0, dos_set_attributes("S.DAT", attr_read_only));
        }
        uint16_t h = 0;
        if (c.first != no_first_open) {
            ASSERT_EQ(0, dos_open("S.DAT", static_cast<uint8_t>(c.first), &h)) << "row " << row;
        }
        int16_t got = -1;
        uint8_t second = c.second;
        if (c.other_process)
            f.run_as_program([&got, second]() { got = simtest::open_close("S.DAT", second); });
        else
            got = simtest::open_close("S.DAT", second);
        EXPECT_EQ(c.expected, got) << "row " << row;
        row++;
    }
}

// Create, delete and rename respect the holder of an open file.
TEST(sharing, open_file_refuses_create_delete_rename)
{
    test::sim_fixture f;
    simtest::write_host(f.root() / "S.DAT", "shared");
    uint16_t h = 0, other = 0;
    ASSERT_EQ(0, dos_open("S.DAT", share_deny_write | open_read, &h));
    EXPECT_EQ(dos_err_sharing, dos_create("S.DAT", 0, &other));
    EXPECT_EQ(dos_err_access_denied, dos_delete("S.DAT"));
    EXPECT_EQ(dos_err_access_denied, dos_rename("S.DAT", "T.DAT"));
    EXPECT_EQ("shared", simtest::read_host(f.root() / "S.DAT"));
}

// ---- zero-byte writes and seeks ----------------------------------------------------------

TEST(handles, zero_byte_write_sets_the_size_at_the_position)
{
    struct {
        int32_t position;
        uint32_t size;
    } cases[] = {{40, 40}, {150, 150}, {0, 0}, {100, 100}};
    for (const auto& c : cases) {
        test::sim_fixture f;
        simtest::write_host(f.root() / "Z.DAT", std::string(100, 'z'));
        uint16_t h = 0, stored = 1;
        uint32_t pos = 0;
        ASSERT_EQ(0, dos_open("Z.DAT", open_read_write, &h));
        ASSERT_EQ(0, dos_seek(h, seek_set, c.position, &pos));
        EXPECT_EQ(static_cast<uint32_t>(c.position), pos);
        ASSERT_EQ(0, dos_write(h, "", 0, &stored));
        EXPECT_EQ(0, stored);
        ASSERT_EQ(0, dos_seek(h, seek_end, 0, &pos));
        EXPECT_EQ(c.size, pos) << "position " << c.position;
        dos_close(h);
        EXPECT_EQ(c.size, simtest::fs::file_size(f.root() / "Z.DAT"));
    }
}

// What a handle leads to changes with every close, open, duplicate and
// process: each read goes to the file the handle names at that moment,
// though the kernel keeps the file a handle led to last.
TEST(handles, a_handle_reads_the_file_it_names_now)
{
    test::sim_fixture f;
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT", "D.DAT"})
        simtest::write_host(f.root() / name, std::string(8, static_cast<char>(name[0] + 'a' - 'A')));
    auto next_byte = [](uint16_t h) {
        char c = 0;
        uint16_t got = 0;
        EXPECT_EQ(0, dos_read(h, &c, 1, &got));
        return got == 1 ? c : '?';
    };
    auto duplicate = [](uint16_t h, int16_t to) { // 45h, or 46h onto handle to
        regs r = dos_regs(to < 0 ? 0x4500 : 0x4600);
        r.bx = h;
        r.cx = static_cast<uint16_t>(to);
        EXPECT_EQ(0, dos_call(&r));
        return to < 0 ? r.ax : static_cast<uint16_t>(to);
    };
    uint16_t h = 0, again = 0, other = 0;
    ASSERT_EQ(0, dos_open("A.DAT", open_read, &h));
    EXPECT_EQ('a', next_byte(h));
    ASSERT_EQ(0, dos_close(h));
    ASSERT_EQ(0, dos_open("B.DAT", open_read, &again));
    ASSERT_EQ(h, again); // the lowest free handle again, another file
    EXPECT_EQ('b', next_byte(h));
    ASSERT_EQ(0, dos_open("C.DAT", open_read, &other));
    EXPECT_EQ('c', next_byte(other));
    duplicate(other, static_cast<int16_t>(h)); // h closed, then C.DAT's
    EXPECT_EQ('c', next_byte(h));
    uint16_t copy = duplicate(h, -1);
    EXPECT_EQ('c', next_byte(copy));
    ASSERT_EQ(0, dos_close(other));
    f.run_as_program([&] {
        // A program inherits the handles; its own open takes the number
        // of one it closed.
        EXPECT_EQ('c', next_byte(h));
        dos_close(h);
        uint16_t mine = 0;
        EXPECT_EQ(0, dos_open("D.DAT", open_read, &mine));
        EXPECT_EQ(h, mine);
        EXPECT_EQ('d', next_byte(h));
        dos_exit(0);
    });
    // The fixture's program after it starts with the standard handles only.
    char c = 0;
    uint16_t got = 0;
    EXPECT_EQ(dos_err_invalid_handle, dos_read(h, &c, 1, &got));
    EXPECT_EQ(dos_err_invalid_handle, dos_read(copy, &c, 1, &got));
}

// Two opens of one file keep one size: what one writes or cuts off, a seek
// from the end of the other sees; a create that truncates the file, too.
TEST(handles, opens_of_one_file_share_its_size)
{
    test::sim_fixture f;
    simtest::write_host(f.root() / "S.DAT", std::string(10, 's'));
    uint16_t a = 0, b = 0, c = 0, stored = 0;
    uint32_t pos = 0;
    ASSERT_EQ(0, dos_open("S.DAT", open_read_write, &a));
    ASSERT_EQ(0, dos_open("S.DAT", open_read, &b));
    ASSERT_EQ(0, dos_seek(a, seek_end, 0, &pos));
    ASSERT_EQ(0, dos_write(a, "12345", 5, &stored));
    ASSERT_EQ(0, dos_seek(b, seek_end, 0, &pos));
    EXPECT_EQ(15u, pos);
    ASSERT_EQ(0, dos_seek(a, seek_set, 4, &pos));
    ASSERT_EQ(0, dos_write(a, "", 0, &stored));
    ASSERT_EQ(0, dos_seek(b, seek_end, 0, &pos));
    EXPECT_EQ(4u, pos);
    ASSERT_EQ(0, dos_create("S.DAT", 0, &c));
    ASSERT_EQ(0, dos_seek(a, seek_end, 0, &pos));
    EXPECT_EQ(0u, pos);
    ASSERT_EQ(0, dos_seek(b, seek_end, 0, &pos));
    EXPECT_EQ(0u, pos);
    dos_close(c);
    dos_close(b);
    dos_close(a);
}

// ---- device information and input status (4400h, 4406h) ------------------------------

// A program tells a redirected standard input from the keyboard with 4400h
// and finds its end with 4406h, as on DOS: a file is ready until its end,
// the console while a key waits.
TEST(ioctl, device_information_and_input_status)
{
    test::sim_fixture f;
    simtest::write_host(f.root() / "KEYS.TXT", "ab");
    uint16_t info = 0;
    bool ready = true;
    ASSERT_EQ(0, dos_device_info(0, &info));
    EXPECT_EQ(0x80D3, info) << "handle 0: the console, standard input and output";
    ASSERT_EQ(0, dos_input_ready(0, &ready));
    EXPECT_FALSE(ready) << "no key waits";
    f.pc().push_key('y', 0x15);
    ASSERT_EQ(0, dos_input_ready(0, &ready));
    EXPECT_TRUE(ready) << "a key waits";

    uint16_t h = 0, got = 0;
    uint8_t buf[4];
    ASSERT_EQ(0, dos_open("KEYS.TXT", open_read, &h));
    ASSERT_EQ(0, dos_device_info(h, &info));
    EXPECT_EQ(0x0040 | 2, info) << "a file on drive C, not written";
    struct {
        uint16_t read;
        bool ready;
    } steps[] = {{0, true}, {1, true}, {1, false}, {1, false}};
    for (const auto& s : steps) {
        ASSERT_EQ(0, dos_read(h, buf, s.read, &got));
        ASSERT_EQ(0, dos_input_ready(h, &ready));
        EXPECT_EQ(s.ready, ready) << "after " << s.read << " more bytes";
    }
    dos_close(h);
    EXPECT_EQ(dos_err_invalid_handle, dos_device_info(h, &info));
    EXPECT_EQ(dos_err_invalid_handle, dos_input_ready(h, &ready));

    uint16_t w = 0, stored = 0;
    ASSERT_EQ(0, dos_create("NEW.TXT", 0, &w));
    ASSERT_EQ(0, dos_write(w, "x", 1, &stored));
    ASSERT_EQ(0, dos_device_info(w, &info));
    EXPECT_EQ(2, info) << "written since it was opened";
    dos_close(w);
}

// Standard input redirected from a key file: a file to 4400h, ready to
// 4406h until its keys are used up, its bytes read as they are (no line
// editing) and read again after a seek back; the console services read it too.
TEST(ioctl, standard_input_from_a_key_file)
{
    test::sim_fixture f;
    std::string keys = "ab\r\n";
    size_t next = 0;
    f.pc().on_key_wait = [&]() {
        if (next == keys.size())
            return sim::key_wait_result::end_of_input;
        f.pc().push_key(static_cast<uint8_t>(keys[next++]), 0);
        return sim::key_wait_result::keys_ready;
    };
    sim::redirect_input_to_keys(f.pc());
    uint16_t info = 0, got = 0;
    uint32_t pos = 0;
    bool ready = false;
    ASSERT_EQ(0, dos_device_info(0, &info));
    EXPECT_EQ(0, info & device_info_is_device) << "a file";
    ASSERT_EQ(0, dos_device_info(1, &info));
    EXPECT_EQ(0x80D3, info) << "standard output stays the console";
    EXPECT_EQ('a', dos_read_key_no_echo());
    uint8_t buf[8] = {};
    ASSERT_EQ(0, dos_read(0, buf, 2, &got));
    EXPECT_EQ(2, got);
    EXPECT_EQ(0, std::memcmp(buf, "b\r", 2));
    ASSERT_EQ(0, dos_seek(0, seek_cur, -1, &pos));
    EXPECT_EQ(2u, pos);
    ASSERT_EQ(0, dos_input_ready(0, &ready));
    EXPECT_TRUE(ready);
    ASSERT_EQ(0, dos_read(0, buf, 8, &got));
    EXPECT_EQ(2, got) << "CR and LF, to the end";
    ASSERT_EQ(0, dos_input_ready(0, &ready));
    EXPECT_FALSE(ready) << "the keys are used up";
    EXPECT_TRUE(f.output.empty()) << "no echo";
}

// ---- faults on demand ------------------------------------------------------------------

struct fault_case {
    const char* what;
    uint32_t nth;
    bool from_nth_on;
    int16_t results[4]; // of four opens in a row
};

const fault_case fault_cases[] = {
    {"second open fails once", 2, false, {0, dos_err_access_denied, 0, 0}},
    {"from the third on", 3, true, {0, 0, dos_err_access_denied, dos_err_access_denied}},
    {"first fails once", 1, false, {dos_err_access_denied, 0, 0, 0}},
};

TEST(faults, nth_open_fails_with_the_chosen_error)
{
    for (const fault_case& c : fault_cases) {
        test::sim_fixture f;
        simtest::write_host(f.root() / "F.DAT", "f");
        f.fail_call(0x3D, c.nth, dos_err_access_denied, c.from_nth_on);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(c.results[i], simtest::open_close("F.DAT", open_read)) << c.what << ", open " << i + 1;
    }
}

// A cut write stores only what the fault lets through and reports it
// without an error; a failing write stores nothing.
TEST(faults, short_and_failing_writes)
{
    test::sim_fixture f;
    f.cut_write(2, 10);
    f.fail_call(0x40, 3, 39);
    uint16_t h = 0, stored = 0;
    ASSERT_EQ(0, dos_create("W.DAT", 0, &h));
    std::string data(100, 'w');
    EXPECT_EQ(0, dos_write(h, data.data(), 100, &stored));
    EXPECT_EQ(100, stored);
    EXPECT_EQ(0, dos_write(h, data.data(), 100, &stored));
    EXPECT_EQ(10, stored);
    EXPECT_EQ(39, dos_write(h, data.data(), 100, &stored));
    EXPECT_EQ(0, stored);
    EXPECT_EQ(0, dos_write(h, data.data(), 100, &stored));
    EXPECT_EQ(100, stored);
    dos_close(h);
    EXPECT_EQ(210u, simtest::fs::file_size(f.root() / "W.DAT"));
}

} // namespace

namespace {

// ---- file control block open and temporary files ---------------------------------

struct fcb_case {
    const char* name11; // name field, blank-padded
    uint8_t ext_attr;   // 0: a normal block; else an extended one with these attributes
    uint8_t result;     // AL
};

const fcb_case fcb_cases[] = {
    {"FCB     DAT", 0, 0x00},           {"fcb     dat", 0, 0x00}, {"NOSUCH  DAT", 0, 0xFF},
    {"FCB?    DAT", 0, 0xFF},           {"HIDDEN  DAT", 0, 0xFF}, // a normal block sees no hidden file
    {"HIDDEN  DAT", attr_hidden, 0x00},
};

TEST(fcb, open_finds_the_file_and_fills_the_block)
{
    for (const fcb_case& c : fcb_cases) {
        test::sim_fixture f;
        simtest::write_host(f.root() / "FCB.DAT", std::string(300, 'f'));
        simtest::write_host(f.root() / "HIDDEN.DAT", "h");
        ASSERT_EQ(0, dos_set_attributes("HIDDEN.DAT", attr_hidden));
        far_ptr at;
        uint8_t* block = static_cast<uint8_t*>(conventional_alloc(44, &at));
        uint8_t* fcb = block;
        if (c.ext_attr) {
            block[0] = 0xFF;
            block[6] = c.ext_attr;
            fcb = block + 7;
        }
        std::memcpy(fcb + 1, c.name11, 11);
        EXPECT_EQ(c.result, dos_fcb_open(at)) << c.name11;
        if (c.result != 0)
            continue;
        EXPECT_EQ(3, fcb[0]) << "drive C put in";
        EXPECT_EQ(128, fcb[14] | (fcb[15] << 8)) << "record size";
        uint32_t size = fcb[16] | (fcb[17] << 8) | (fcb[18] << 16) | (static_cast<uint32_t>(fcb[19]) << 24);
        EXPECT_EQ(c.ext_attr ? 1u : 300u, size);
    }
}

// 5Ah makes eight-letter names that do not exist yet, in the directory given.
TEST(temp_files, eight_letter_names_appended)
{
    test::sim_fixture f;
    ASSERT_EQ(0, dos_mkdir("TMP"));
    std::set<std::string> made;
    for (const char* dir : {"C:\\TMP\\", "C:\\TMP\\", "\\", ""}) {
        char name[64];
        std::strcpy(name, dir);
        uint16_t h = 0;
        ASSERT_EQ(0, dos_create_temp(name, 0, &h)) << dir;
        dos_close(h);
        std::string made_name = std::string(name).substr(std::strlen(dir));
        EXPECT_EQ(8u, made_name.size()) << name;
        EXPECT_EQ(std::string::npos, made_name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ")) << name;
        EXPECT_TRUE(made.insert(name).second) << name;
        EXPECT_EQ(0, simtest::open_close(name, open_read)) << name;
    }
}

} // namespace
