// The DOS runtime's formatted output, string functions and 64-bit division
// helpers, compiled for the
// host under other names (dos_*: see CMakeLists.txt) and held against the C
// library's, for the formats and calls the programs use.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
// Feeds the same arguments to a dos_ function and to its C library counterpart or the built-in
// operator, then compares the two results. Most expected values are therefore computed on the
// host; only the memory moves, the byte comparison and one failed search have theirs written out.
// expect_same does this for formatted output, comparing the returned length and the whole buffer.
int dos_snprintf(char* buf, size_t n, const char* fmt, ...);
size_t dos_strlen(const char* s);
int dos_strcmp(const char* a, const char* b);
int dos_strncmp(const char* a, const char* b, size_t n);
char* dos_strrchr(const char* s, int c);
void* dos_memmove(void* dst, const void* src, size_t n);
int dos_memcmp(const void* a, const void* b, size_t n);
uint64_t dos_udivdi3(uint64_t n, uint64_t d);
uint64_t dos_umoddi3(uint64_t n, uint64_t d);
int64_t dos_divdi3(int64_t n, int64_t d);
int64_t dos_moddi3(int64_t n, int64_t d);
}

namespace {

template <typename... A>
void expect_same(size_t size, const char* fmt, A... args)
{
    char ours[64], libc[64];
    // Both buffers start full of '#', and all 64 bytes are compared, so a byte written behind the
    // terminator or beyond size shows up too. size must not exceed 64.
    std::memset(ours, '#', sizeof ours);
    std::memset(libc, '#', sizeof libc);
    int n = dos_snprintf(ours, size, fmt, args...);
    int m = std::snprintf(libc, size, fmt, args...);
    EXPECT_EQ(m, n) << fmt;
    EXPECT_EQ(0, std::memcmp(ours, libc, sizeof ours)) << fmt << ": \"" << ours << "\" against \"" << libc << "\"";
}

TEST(dos_runtime, formats_as_the_c_library_does)
{
    expect_same(64, "Installing %12s ...", "ZEM.EXE");
    expect_same(64, "Installing %12s ...", "ZOZOZUVU.EXE");
    expect_same(64, "ERROR: %s%s\n", "Cannot create ", "C:\\ZEM\\ASDB.PAC");
    expect_same(64, "\nkeyed-file fatal error #%d.", 217);
    // The lowest int is written as a difference because 2147483648 does not fit an int.
    expect_same(64, "%d %d %d", -1, 0, -2147483647 - 1);
    expect_same(64, "%X %x %04X %u", 0xBAD0u, 0xabcu, 0x1Fu, 4294967295u);
    expect_same(64, "%c%c|%-5s|%5s|%.2s", 'o', 'k', "ab", "cd", "xyz");
    expect_same(64, "100%% %s", "done");
    expect_same(8, "a string longer than the buffer %d", 12345); // cut, terminated, full length returned
    expect_same(1, "%s", "only the terminator fits");
}

TEST(dos_runtime, strings_and_memory)
{
    const char* pairs[][2] = {{"", ""}, {"ASDB", "ASDB"}, {"ASDB", "ASDC"}, {"AS", "ASDB"}, {"\xE9", "e"}};
    for (const auto& p : pairs) {
        // Only the sign is compared, since the C standard leaves the size of the result open. The
        // pair "\xE9" and "e" tells unsigned bytes (233 above 101) from signed ones.
        EXPECT_EQ(std::strcmp(p[0], p[1]) < 0, dos_strcmp(p[0], p[1]) < 0) << p[0] << " " << p[1];
        EXPECT_EQ(std::strcmp(p[0], p[1]) == 0, dos_strcmp(p[0], p[1]) == 0) << p[0] << " " << p[1];
        EXPECT_EQ(std::strncmp(p[0], p[1], 3) < 0, dos_strncmp(p[0], p[1], 3) < 0) << p[0] << " " << p[1];
        EXPECT_EQ(std::strlen(p[0]), dos_strlen(p[0]));
    }
    const char* path = "C:\\ZEM\\ASDB.PAC";
    EXPECT_EQ(std::strrchr(path, '\\'), dos_strrchr(path, '\\'));
    // The terminator counts as part of the string, so searching for it gives its address and not
    // null.
    EXPECT_EQ(path + std::strlen(path), dos_strrchr(path, '\0'));
    EXPECT_EQ(nullptr, dos_strrchr(path, '/'));
    char up[] = "0123456789", down[] = "0123456789";
    // A plain forward copy would read bytes it had already overwritten and give 0101010189.
    dos_memmove(up + 2, up, 6);     // overlapping, towards the end
    dos_memmove(down, down + 2, 6); // overlapping, towards the start
    EXPECT_STREQ("0101234589", up);
    EXPECT_STREQ("2345676789", down);
    EXPECT_GT(0, dos_memcmp("\x01", "\xFF", 1)) << "bytes compare unsigned";
}

TEST(dos_runtime, sixty_four_bit_division)
{
    // The lowest value is one above the type's minimum, because the minimum divided by -1
    // overflows.
    const int64_t values[] = {0, 1, -1, 7, -7, 1000000007, -4294967296LL, 0x7FFFFFFFFFFFFFFFLL, -0x7FFFFFFFFFFFFFFFLL};
    const int64_t divisors[] = {1, -1, 3, -3, 65536, 4294967297LL, -0x7FFFFFFFFFFFFFFFLL};
    for (int64_t n : values) {
        for (int64_t d : divisors) {
            EXPECT_EQ(n / d, dos_divdi3(n, d)) << n << " / " << d;
            EXPECT_EQ(n % d, dos_moddi3(n, d)) << n << " % " << d;
            // The same bits taken as unsigned reach the top half of the range: -1 becomes 2^64 -
            // 1.
            uint64_t un = static_cast<uint64_t>(n), ud = static_cast<uint64_t>(d);
            EXPECT_EQ(un / ud, dos_udivdi3(un, ud)) << un << " / " << ud;
            EXPECT_EQ(un % ud, dos_umoddi3(un, ud)) << un << " % " << ud;
        }
    }
}

} // namespace
