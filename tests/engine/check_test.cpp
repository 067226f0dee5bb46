// The integrity checker against files damaged in each way it guards
// against: every damage is found and named with its file offset. And the
// pac tool's check, dump and shell from the outside.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>

#include "engine/check/check.h"
#include "engine/check/layout.h"
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

class check_test : public engine_fixture {
protected:
    // An index of 200 two-byte keys (leaves at 512, 1024, ...) and a
    // variable-length file with free areas; both closed and sound.
    void SetUp() override
    {
        engine_fixture::SetUp();
        ASSERT_EQ(create_index_file(0, "C:\\C.IDX", 2, 0, 0, 0, 512, 0), 0);
        for (int i = 1; i <= 200; i++)
            ASSERT_EQ(add_key(0, key2(i).data(), i, 0), 0);
        ASSERT_EQ(create_data_file(1, "C:\\C.VAR", 2, 1024, mode_variable), 0);
        int32_t p[4];
        uint8_t data[40] = {};
        for (int i = 0; i < 4; i++) {
            p[i] = new_variable_record(1, 40);
            ASSERT_EQ(write_variable_record(1, p[i], data, 40), 0);
        }
        ASSERT_EQ(release_variable_space(1, p[1]), 0);
        freed = p[1];
        ASSERT_EQ(create_data_file(2, "C:\\C.FIX", 10, 100, 0), 0);
        int32_t a = new_fixed_record(2), b = new_fixed_record(2);
        ASSERT_EQ(release_fixed_record(2, a), 0);
        ASSERT_EQ(release_fixed_record(2, b), 0);
        chain_head = b;
        for (int16_t f : {0, 1, 2})
            ASSERT_EQ(close_file(f, 0), 0);
        for (const char* n : {"C.IDX", "C.VAR", "C.FIX"})
            ASSERT_EQ(check(n), std::vector<std::string>{}) << n;
        idx = file_bytes("C.IDX");
        engine_check::header_block h;
        engine_check::decode_header(idx, 0, &h);
        root = h.root;
        ASSERT_EQ(root, 1536); // leaves 512 and 1024, then the root
    }

    int32_t freed = 0, chain_head = 0, root = 0;
    bytes idx;
};

void put16(bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(bytes& b, size_t at, uint32_t v)
{
    put16(b, at, static_cast<uint16_t>(v));
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

bool any_line(const std::vector<std::string>& lines, const std::string& offset, const std::string& words)
{
    for (const std::string& l : lines)
        if (l.find(": offset " + offset + ": ") != std::string::npos && l.find(words) != std::string::npos)
            return true;
    return false;
}

TEST_F(check_test, each_damage_is_found_at_its_offset)
{
    // Leaf 512 holds keys 1..41 at 512 + 14 + 6 * (i - 1) (position, then key).
    const size_t leaf = 512, keys = leaf + 14;
    struct row {
        const char* what;
        const char* file;
        std::function<void(bytes&)> damage;
        std::string offset;
        const char* words;
    };
    const row rows[] = {
        {"keys out of order", "C.IDX", [&](bytes& b) { std::swap(b[keys + 4 + 1], b[keys + 6 + 4 + 1]); },
         std::to_string(keys + 6 + 4), "not above"},
        {"key above its bound", "C.IDX", [&](bytes& b) { put16(b, keys + 40 * 6 + 4, 0x000F); },
         std::to_string(keys + 40 * 6 + 4), "above its bound"},
        {"broken right link", "C.IDX", [&](bytes& b) { put32(b, leaf, 12345); }, "512", "no node"},
        {"broken left link", "C.IDX", [&](bytes& b) { put32(b, 1024 + 4, 0); }, "1028", "left link 0, expected 512"},
        {"count beyond capacity", "C.IDX", [&](bytes& b) { put16(b, leaf + 8, 90); }, "520", "key count 90"},
        {"node reachable twice", "C.IDX", [&](bytes& b) { put32(b, 1536 + 14 + 6, 512); }, "1556", "named twice"},
        // The root's entries would lie far past the node (and the file): none is looked at.
        // One finding, not one for each node a logical end of 922 MB would name.
        {"index logical end beyond the file", "C.IDX", [&](bytes& b) { put32(b, 28, 0x37000000); }, "28",
         "beyond the end of the file"},
        {"parent count beyond capacity", "C.IDX", [&](bytes& b) { put16(b, 1536 + 8, 0x7FFF); }, "1544",
         "key count 32767"},
        {"wrong record mark", "C.FIX", [&](bytes& b) { b[chain_head] = 0x00; }, std::to_string(chain_head),
         "marked 0, expected 255"},
        {"wrong area mark", "C.VAR", [&](bytes& b) { put16(b, freed - 6, 0x1234); }, std::to_string(freed - 6),
         "area mark"},
        {"free area missing from the index", "C.VAR",
         [&](bytes& b) {
             engine_check::header_block h;
             engine_check::decode_header(b, 0, &h);
             put16(b, h.root + 8, 0); // the index leaf loses its only key
             put16(b, h.root + 10, 0);
         },
         std::to_string(freed - 6), "missing from the free-space index"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        bytes sound = file_bytes(r.file);
        bytes b = sound;
        r.damage(b);
        std::vector<std::string> lines;
        for (const auto& f : engine_check::check_image(r.file, b, engine_check::options{}))
            lines.push_back(engine_check::describe(f));
        EXPECT_TRUE(any_line(lines, r.offset, r.words)) << testing::PrintToString(lines);
    }
}

TEST_F(check_test, after_fault_accepts_a_node_reachable_only_through_a_right_link)
{
    // The root forgets its second child, as when a split's parent update
    // never happened: the right leaf is still reached from the left one.
    bytes b = idx;
    put16(b, root + 8, 1);
    put16(b, root + 10, 6);
    put16(b, root + 14 + 4, 0xFFFF); // the remaining entry covers everything
    EXPECT_TRUE(any_line(
        [&] {
            std::vector<std::string> l;
            for (const auto& f : engine_check::check_image("C.IDX", b, engine_check::options{}))
                l.push_back(engine_check::describe(f));
            return l;
        }(),
        "1024", "reachable only through a right link"));
    engine_check::options lenient;
    lenient.after_fault = true;
    EXPECT_TRUE(engine_check::check_image("C.IDX", b, lenient).empty());
}

std::string run_pac(const std::string& args, const std::string& input, int* code, const std::string& cwd = "")
{
    // Tests run in parallel processes: each run gets files of its own.
    static int serial = 0;
    std::string stem = testing::TempDir() + "pac-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    std::string out = stem + "-out.txt";
    std::string in = stem + "-in.txt";
    std::ofstream(in) << input;
    std::string go = cwd.empty() ? "" : "cd " + cwd + " && unset VELMORA_MACHINE && ";
    int rc = std::system((go + PAC_BINARY + " " + args + " <" + in + " >" + out + " 2>&1").c_str());
    *code = WEXITSTATUS(rc);
    std::string text;
    {
        std::ifstream f(out);
        text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::remove(out.c_str());
    std::remove(in.c_str());
    return text;
}

TEST_F(check_test, pac_check_exit_codes)
{
    int code;
    run_pac("check " + host_path("C.IDX") + " " + host_path("C.VAR"), "", &code);
    EXPECT_EQ(code, 0);
    bytes b = idx;
    put16(b, 512 + 8, 90);
    put_file_bytes("C.IDX", b);
    std::string out = run_pac("check " + host_path("C.IDX"), "", &code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("offset 520: key count 90"), std::string::npos) << out;
    run_pac("check", "", &code);
    EXPECT_EQ(code, 2);
    std::string dump = run_pac("dump " + host_path("C.VAR"), "", &code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(dump.find("free (mark FDFD)"), std::string::npos) << dump;
}

// A damaged logical end far beyond the file: the dump shows the slots the
// file holds and says where the rest would lie, rather than a line for
// every slot up to two gigabytes.
TEST_F(check_test, pac_dump_of_a_logical_end_beyond_the_file)
{
    bytes b = file_bytes("C.FIX");
    put32(b, 28, 0x7FFFFFFF);
    put_file_bytes("C.FIX", b);
    int code;
    std::string dump = run_pac("dump " + host_path("C.FIX"), "", &code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(dump.find(std::to_string(chain_head) + " released"), std::string::npos) << dump;
    EXPECT_NE(dump.find("the slots up to the logical end 2147483647 lie beyond the end of the file"), std::string::npos)
        << dump;
    EXPECT_LT(dump.size(), 4096u) << dump;
}

// Fatal 240 has several places that raise it; the user sees the number, and
// the shell says on standard error which place it was.
TEST_F(check_test, pac_shell_names_the_place_of_a_fatal_240)
{
    bytes b = idx;
    put16(b, 512 + 8, 90); // key count far beyond the leaf's capacity
    put_file_bytes("C.IDX", b);
    int code;
    std::string dir = std::filesystem::path(host_path("C.IDX")).parent_path().string();
    std::string out = run_pac("shell", "init_engine 10 32 4\nopen_file 0 C:\\C.IDX 0\nfind_key 0 x0001\n", &code, dir);
    EXPECT_EQ(code, 0);
    EXPECT_NE(out.find("keyed-file fatal error #240."), std::string::npos) << out;
    EXPECT_NE(out.find("fatal 240 at fetch_node\n"), std::string::npos) << out;
    // The fatal end exits 0 also after a refused line, as the engine's fatal
    // routine ends any program.
    out = run_pac("shell", "frobnicate\ninit_engine 10 32 4\nopen_file 0 C:\\C.IDX 0\nfind_key 0 x0001\n", &code, dir);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("error: unknown operation frobnicate\n"), std::string::npos) << out;
    EXPECT_NE(out.find("keyed-file fatal error #240."), std::string::npos) << out;
}

TEST(pac_shell_test, runs_operations_from_standard_input)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velmora-pac-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string script = "init_engine 10 32 4\n"
                         "create_index_file 0 C:\\S.IDX 4 0 0 0 1024 0\n"
                         "add_key 0 x41 0x10 0\n"
                         "# comment\n\n"
                         "find_key_at_least 0 x40\n"
                         "next_key 0\n"
                         "create_data_file 1 C:\\S.VAR 2 512 4\n"
                         "new_variable_record 1 3\n"
                         "write_variable_record 1 518 xAaBbCc 3\n"
                         "read_variable_record 1 518 9\n"
                         "read_variable_record 1 518 1\n"
                         "frobnicate 1\n"
                         "add_key 0 xzz 1 0\n"
                         "close_file 0 0\n";
    int code;
    std::string out = run_pac("shell", script, &code, dir.string());
    EXPECT_EQ(code, 1) << "two lines were refused";
    EXPECT_EQ(out, "init_engine -> 0 err=0\n"
                   "create_index_file -> 0 err=0\n"
                   "add_key -> 0 err=0\n"
                   "find_key_at_least -> 16 err=0 key=x41000000\n"
                   "next_key -> 0 err=0 key=x00000000\n"
                   "create_data_file -> 0 err=0\n"
                   "new_variable_record -> 518 err=0\n"
                   "write_variable_record -> 0 err=0\n"
                   "read_variable_record -> 0 err=0 data=xaabbcc\n"
                   "read_variable_record -> 153 err=153\n"
                   "error: unknown operation frobnicate\n"
                   "error: add_key: malformed argument 2: xzz\n"
                   "close_file -> 0 err=0\n");
    std::filesystem::remove_all(dir);
}

// The exit code tells refused lines (not an operation as written) from
// engine errors, which are results; --names adds the meaning of a nonzero
// err=; help lists every operation with its arguments.
TEST(pac_shell_test, refusals_names_and_help)
{
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmora-pac-names-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string start = "init_engine 10 32 4\ncreate_index_file 0 C:\\N.IDX 4 0 0 0 1024 0\n";
    struct row {
        std::string options, lines;
        int code;
        const char* holds; // a line of the output
    };
    const row rows[] = {
        {"", "add_key 0 x41 0x10 0\nadd_key 0 x41 0x10 0\n", 0, "add_key -> 2 err=2\n"},
        {"--names", "add_key 0 x41 0x10 0\nadd_key 0 x41 0x10 0\n", 0, "add_key -> 2 err=2 (key already present)\n"},
        {"--names", "first_key 0\n", 0, "first_key -> 0 err=0 key=x00000000\n"}, // no meaning after 0
        {"", "find_key 0\n", 1, "error: find_key takes 2 arguments, 1 given\n"},
        {"", "init_engine 1 2 3 4\n", 1, "error: init_engine takes 3 arguments, 4 given\n"},
        {"", "close_file x 0\n", 1, "error: close_file: malformed argument 1: x\n"},
        {"", "help\n", 0,
         "  create_index_file file name key_length key_type duplicates member_count extension_size mode\n"},
        {"", "help\n", 0,
         "  err     the engine's error cell after the operation, 0 for none (pac error CODE names it)\n"},
    };
    for (const row& r : rows) {
        std::filesystem::remove(dir / "N.IDX");
        int code;
        std::string out = run_pac("shell " + r.options, start + r.lines, &code, dir.string());
        EXPECT_EQ(code, r.code) << r.lines << out;
        EXPECT_NE(out.find(r.holds), std::string::npos) << r.lines << out;
    }
    int code;
    EXPECT_NE(run_pac("shell --bogus", "", &code).find("usage: pac shell"), std::string::npos);
    EXPECT_EQ(code, 2);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace engine_test
