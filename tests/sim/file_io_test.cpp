// Reads of open files give the host file as it is at that moment, whatever
// another program did to it since the open: wrote into it, grew it, cut it
// short, or put another file at its path before a reopen. Writes show to
// other programs at once, land where a write call would put them in a file
// cut short from outside, and date the host file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include <string>

#include "tests/sim/sim_test_util.h"
#include "tests/support/sim_fixture.h"

namespace {

using simtest::fs::path;

constexpr uint32_t file_bytes = 20000; // five host pages and a part

// Reads n bytes at pos through handle h: what came.
std::string read_at(uint16_t h, uint32_t pos, uint16_t n)
{
    uint32_t at = 0;
    EXPECT_EQ(0, dos_seek(h, seek_set, static_cast<int32_t>(pos), &at));
    std::string buf(n, '\0');
    uint16_t got = 0;
    EXPECT_EQ(0, dos_read(h, buf.data(), n, &got));
    buf.resize(got);
    return buf;
}

uint32_t size_seen(uint16_t h)
{
    uint32_t end = 0;
    EXPECT_EQ(0, dos_seek(h, seek_end, 0, &end));
    return end;
}

// What another program does to the open file, through its own descriptor.
void write_outside(const path& file, off_t at, const std::string& bytes)
{
    int fd = open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), pwrite(fd, bytes.data(), bytes.size(), at));
    close(fd);
}

void cut_outside(const path& file, off_t size) { ASSERT_EQ(0, truncate(file.c_str(), size)); }

struct outside_case {
    const char* what;
    void (*change)(const path& file);
    uint32_t pos;         // where the program reads after the change
    uint16_t n;           // how much it asks for
    std::string expected; // what it gets
    uint32_t size_after;  // what a seek from the end gives then
};

const outside_case outside_cases[] = {
    {"written into", [](const path& f) { write_outside(f, 8192, "ZZZZ"); }, 8190, 8, "aaZZZZaa", file_bytes},
    {"grown", [](const path& f) { write_outside(f, file_bytes, std::string(100, 'g')); }, file_bytes - 2, 200,
     "aa" + std::string(100, 'g'), file_bytes},
    {"cut to a page's end", [](const path& f) { cut_outside(f, 8192); }, 12288, 512, "", 8192},
    {"cut below the read", [](const path& f) { cut_outside(f, 4000); }, 3998, 512, "aa", 4000},
};

// The program has read from every part of the file before the change, so
// whatever the kernel keeps of it from those reads is in place. (A file
// grown from outside keeps its old size for a seek from the end until it is
// opened again, as before: only reads ask the host.)
TEST(reads, show_what_another_program_did_to_the_open_file)
{
    for (const outside_case& c : outside_cases) {
        test::sim_fixture f;
        path file = f.root() / "OPEN.DAT";
        simtest::write_host(file, std::string(file_bytes, 'a'));
        uint16_t h = 0;
        ASSERT_EQ(0, dos_open("OPEN.DAT", open_read_write, &h)) << c.what;
        for (uint32_t pos = 0; pos < file_bytes; pos += 512)
            ASSERT_EQ(std::string(512, 'a').substr(0, std::min<uint32_t>(512, file_bytes - pos)), read_at(h, pos, 512))
                << c.what;
        c.change(file);
        EXPECT_EQ(c.expected, read_at(h, c.pos, c.n)) << c.what;
        EXPECT_EQ(c.size_after, size_seen(h)) << c.what;
        EXPECT_EQ(0, dos_close(h)) << c.what;
    }
}

// A create here that truncates a file another handle reads: that handle
// reads what was written since, and no more.
TEST(reads, a_create_here_cuts_what_another_handle_reads)
{
    test::sim_fixture f;
    simtest::write_host(f.root() / "T.DAT", std::string(file_bytes, 'a'));
    uint16_t a = 0, c = 0, stored = 0;
    ASSERT_EQ(0, dos_open("T.DAT", open_read, &a));
    EXPECT_EQ(std::string(512, 'a'), read_at(a, 4096, 512));
    ASSERT_EQ(0, dos_create("T.DAT", 0, &c));
    ASSERT_EQ(0, dos_write(c, "nnn", 3, &stored));
    EXPECT_EQ("nnn", read_at(a, 0, 512));
    EXPECT_EQ("", read_at(a, 4096, 512));
    dos_close(c);
    dos_close(a);
}

// Closed and opened again, a path reads the file that stands there now: one
// put there from outside in between, or one the program deleted and made
// anew.
TEST(reads, a_reopen_reads_the_file_now_at_the_path)
{
    test::sim_fixture f;
    path file = f.root() / "R.DAT";
    simtest::write_host(file, std::string(file_bytes, 'a'));
    uint16_t h = 0, stored = 0;
    ASSERT_EQ(0, dos_open("R.DAT", open_read, &h));
    EXPECT_EQ("aaaa", read_at(h, 5000, 4));
    ASSERT_EQ(0, dos_close(h));

    simtest::write_host(f.root() / "r.new", std::string(file_bytes, 'b'));
    simtest::fs::rename(f.root() / "r.new", file);
    ASSERT_EQ(0, dos_open("R.DAT", open_read, &h));
    EXPECT_EQ("bbbb", read_at(h, 5000, 4));
    ASSERT_EQ(0, dos_close(h));

    ASSERT_EQ(0, dos_delete("R.DAT"));
    ASSERT_EQ(0, dos_create("R.DAT", 0, &h));
    std::string c(file_bytes, 'c');
    ASSERT_EQ(0, dos_write(h, c.data(), static_cast<uint16_t>(file_bytes), &stored));
    ASSERT_EQ(0, dos_close(h));
    ASSERT_EQ(0, dos_open("R.DAT", open_read, &h));
    EXPECT_EQ("cccc", read_at(h, 5000, 4));
    ASSERT_EQ(0, dos_close(h));
}

// A file the program has read whole (so whatever the kernel keeps of it
// from reads is in place), open for reading and writing: its handle.
uint16_t open_read_whole(const path& root, const char* name)
{
    simtest::write_host(root / name, std::string(file_bytes, 'a'));
    uint16_t h = 0;
    EXPECT_EQ(0, dos_open(name, open_read_write, &h));
    for (uint32_t pos = 0; pos < file_bytes; pos += 512)
        read_at(h, pos, 512);
    return h;
}

void write_at(uint16_t h, uint32_t pos, const std::string& bytes)
{
    uint32_t at = 0;
    uint16_t stored = 0;
    ASSERT_EQ(0, dos_seek(h, seek_set, static_cast<int32_t>(pos), &at));
    ASSERT_EQ(0, dos_write(h, bytes.data(), static_cast<uint16_t>(bytes.size()), &stored));
    EXPECT_EQ(bytes.size(), stored);
}

// Another program reads what a write stored before the file is closed.
TEST(writes, show_to_another_program_before_the_close)
{
    test::sim_fixture f;
    uint16_t h = open_read_whole(f.root(), "W.DAT");
    write_at(h, 8190, "WXYZ");
    std::string host = simtest::read_host(f.root() / "W.DAT");
    EXPECT_EQ("aaWXYZaa", host.substr(8188, 8));
    EXPECT_EQ(file_bytes, host.size());
    EXPECT_EQ(0, dos_close(h));
}

// Cut short from outside, a file takes a write past its new end as a write
// call does: the gap reads as zeros and the file ends after the bytes.
TEST(writes, into_a_file_cut_from_outside_land_past_its_new_end)
{
    test::sim_fixture f;
    uint16_t h = open_read_whole(f.root(), "C.DAT");
    cut_outside(f.root() / "C.DAT", 4096);
    write_at(h, 12288, "WXYZ");
    EXPECT_EQ(0, dos_close(h));
    std::string host = simtest::read_host(f.root() / "C.DAT");
    ASSERT_EQ(12292u, host.size());
    EXPECT_EQ(std::string(4096, 'a'), host.substr(0, 4096));
    EXPECT_EQ(std::string(8192, '\0'), host.substr(4096, 8192));
    EXPECT_EQ("WXYZ", host.substr(12288));
}

// The host dates a written file at its close, as it does a file written by
// write calls, however the bytes reached it: on the disk the tests run on,
// and in memory (where the host dates nothing written through a mapping).
TEST(writes, the_close_dates_the_host_file)
{
    std::vector<path> bases{simtest::fs::temp_directory_path()};
    if (simtest::fs::is_directory("/dev/shm"))
        bases.push_back("/dev/shm");
    for (const path& base : bases) {
        path dir = base / ("velmora-dates-" + std::to_string(getpid()));
        simtest::fs::create_directories(dir);
        {
            test::sim_fixture f(test::drive_c_on(dir));
            uint16_t h = open_read_whole(dir, "D.DAT");
            const struct timespec old_times[2] = {{946684800, 0}, {946684800, 0}}; // 2000-01-01
            ASSERT_EQ(0, utimensat(AT_FDCWD, (dir / "D.DAT").c_str(), old_times, 0));
            write_at(h, 100, "WXYZ");
            time_t before = std::time(nullptr);
            EXPECT_EQ(0, dos_close(h));
            struct stat st {};
            ASSERT_EQ(0, stat((dir / "D.DAT").c_str(), &st));
            EXPECT_GE(st.st_mtim.tv_sec, before - 1) << base;
            EXPECT_EQ(946684800, st.st_atim.tv_sec) << base; // the access time is left as it was
        }
        simtest::fs::remove_all(dir);
    }
}

} // namespace
