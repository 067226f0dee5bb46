// Searches and paths over directories whose listings the kernel keeps: what
// changes on the host, through the sim or through another PC on the same
// directories between two calls shows at once; with the host's watches and
// with stamps alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "sim/hostfs/view.h"
#include "tests/sim/sim_test_util.h"
#include "tests/support/sim_fixture.h"

namespace {

using simtest::fs::path;
using names = std::vector<std::string>;

// Dates every directory below root (and root) an hour back, so that the
// kernel keeps their listings instead of scanning them at every use.
void settle(const path& root)
{
    auto old = simtest::fs::file_time_type::clock::now() - std::chrono::hours(1);
    simtest::fs::last_write_time(root, old);
    for (const auto& e : simtest::fs::recursive_directory_iterator(root))
        if (e.is_directory() && !e.is_symlink())
            simtest::fs::last_write_time(e.path(), old);
}

struct found {
    std::string name;
    uint32_t size = 0;
    uint8_t attr = 0;
    uint16_t date = 0, time = 0;
};

// The one entry a search for name finds.
found find_one(const char* name, uint16_t attr = 0x16)
{
    far_ptr where;
    search_record* s = static_cast<search_record*>(conventional_alloc(sizeof(search_record), &where));
    dos_set_dta(where);
    found f;
    if (dos_find_first(name, attr) != 0)
        return f;
    f = {search_name(s), search_size(s), search_attribute(s), search_date(s), search_time(s)};
    return f;
}

// Every case runs with the host's watches and with stamps alone.
class listings : public ::testing::TestWithParam<bool> {
protected:
    void watch(test::sim_fixture& pc) { pc.pc().dos.volume.use_watches(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(kinds, listings, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "watched" : "stamped"; });

TEST_P(listings, host_changes_show_at_once)
{
    test::sim_fixture pc;
    watch(pc);
    path r = pc.root();
    simtest::fs::create_directories(r / "A" / "B");
    simtest::write_host(r / "A" / "B" / "F.TXT", "abc");
    simtest::write_host(r / "KEEP.TXT", "k");
    settle(r);
    EXPECT_EQ((names{"A", "KEEP.TXT"}), simtest::search_names("*.*", attr_directory));
    EXPECT_EQ((names{".", "..", "F.TXT"}), simtest::search_names("\\A\\B\\*.*", attr_directory));

    // A search in progress sees a directory renamed and a file added behind it.
    far_ptr where;
    search_record* s = static_cast<search_record*>(conventional_alloc(sizeof(search_record), &where));
    dos_set_dta(where);
    ASSERT_EQ(0, dos_find_first("*.*", attr_directory));
    EXPECT_STREQ("A", search_name(s));
    simtest::fs::rename(r / "A", r / "C");
    simtest::write_host(r / "NEW.TXT", "new");
    ASSERT_EQ(0, dos_find_next());
    EXPECT_STREQ("C", search_name(s));

    // Paths through the renamed directory.
    EXPECT_EQ(dos_err_path_not_found, simtest::open_close("\\A\\B\\F.TXT", open_read));
    EXPECT_EQ(0, simtest::open_close("\\C\\B\\F.TXT", open_read));
    EXPECT_EQ((names{"C", "KEEP.TXT", "NEW.TXT"}), simtest::search_names("*.*", attr_directory));

    // A file grown on the host, the directory unchanged.
    settle(r);
    EXPECT_EQ(3u, find_one("\\C\\B\\F.TXT").size);
    simtest::write_host(r / "C" / "B" / "F.TXT", "abcdefgh");
    EXPECT_EQ(8u, find_one("\\C\\B\\F.TXT").size);

    // An upper-case host name takes the DOS name over from a lower-case one.
    simtest::fs::create_directories(r / "lower");
    simtest::write_host(r / "lower" / "IN.TXT", "x");
    settle(r);
    EXPECT_EQ(0, simtest::open_close("\\LOWER\\IN.TXT", open_read));
    simtest::fs::create_directories(r / "LOWER");
    EXPECT_EQ(dos_err_file_not_found, simtest::open_close("\\LOWER\\IN.TXT", open_read));
}

TEST_P(listings, changes_through_the_sim_show_at_once)
{
    test::sim_fixture pc;
    watch(pc);
    path r = pc.root();
    simtest::fs::create_directories(r / "D");
    simtest::write_host(r / "D" / "F.TXT", "abc");
    settle(r);
    found before = find_one("\\D\\F.TXT");
    ASSERT_EQ("F.TXT", before.name);

    uint16_t h = 0;
    ASSERT_EQ(0, dos_open("\\D\\F.TXT", open_read_write, &h));
    uint16_t wrote = 0;
    ASSERT_EQ(0, dos_seek(h, seek_end, 0, nullptr));
    ASSERT_EQ(0, dos_write(h, "defg", 4, &wrote));
    // Written, not yet closed: the size shows, the entry is not yet stamped.
    EXPECT_EQ(7u, find_one("\\D\\F.TXT").size);
    ASSERT_EQ(0, dos_set_file_time(h, 0x2A21, 0x6000));
    ASSERT_EQ(0, dos_close(h));
    found after = find_one("\\D\\F.TXT");
    EXPECT_EQ(7u, after.size);
    EXPECT_EQ(0x2A21, after.date);
    EXPECT_EQ(0x6000, after.time);
    EXPECT_EQ(attr_archive, after.attr);

    settle(r);
    EXPECT_EQ(0, dos_set_attributes("\\D\\F.TXT", attr_hidden));
    EXPECT_EQ("", find_one("\\D\\F.TXT", 0).name);
    EXPECT_EQ(attr_hidden, find_one("\\D\\F.TXT", attr_hidden).attr);

    settle(r);
    ASSERT_EQ(0, dos_rename("\\D\\F.TXT", "\\D\\G.TXT"));
    EXPECT_EQ((names{".", "..", "G.TXT"}), simtest::search_names("\\D\\*.*", 0x16));
    ASSERT_EQ(0, dos_mkdir("\\D\\SUB"));
    EXPECT_EQ((names{".", "..", "G.TXT", "SUB"}), simtest::search_names("\\D\\*.*", 0x16));
    settle(r);
    ASSERT_EQ(0, dos_rmdir("\\D\\SUB"));
    ASSERT_EQ(0, dos_set_attributes("\\D\\G.TXT", 0));
    ASSERT_EQ(0, dos_delete("\\D\\G.TXT"));
    EXPECT_EQ((names{".", ".."}), simtest::search_names("\\D\\*.*", 0x16));
}

// A search whose directory is renamed on the host ends; one whose
// directory comes back under its name goes on in the new one.
TEST_P(listings, search_in_a_renamed_directory)
{
    test::sim_fixture pc;
    watch(pc);
    path r = pc.root();
    simtest::fs::create_directories(r / "D");
    simtest::write_host(r / "D" / "A.TXT", "a");
    simtest::write_host(r / "D" / "B.TXT", "b");
    settle(r);
    far_ptr where;
    search_record* s = static_cast<search_record*>(conventional_alloc(sizeof(search_record), &where));
    dos_set_dta(where);
    ASSERT_EQ(0, dos_find_first("\\D\\*.TXT", 0));
    EXPECT_STREQ("A.TXT", search_name(s));
    simtest::fs::rename(r / "D", r / "E");
    EXPECT_EQ(dos_err_no_more_files, dos_find_next());

    ASSERT_EQ(0, dos_find_first("\\E\\*.TXT", 0));
    simtest::fs::rename(r / "E", r / "OLD");
    simtest::fs::create_directories(r / "E");
    simtest::write_host(r / "E" / "C.TXT", "c");
    ASSERT_EQ(0, dos_find_next());
    EXPECT_STREQ("C.TXT", search_name(s));
}

// While files of a directory are open here, changes inside its other
// files still show (the watch then covers its entries alone).
TEST_P(listings, host_changes_show_while_files_are_open)
{
    test::sim_fixture pc;
    watch(pc);
    path r = pc.root();
    simtest::write_host(r / "OPEN.DAT", "o");
    simtest::write_host(r / "F.TXT", "abc");
    settle(r);
    EXPECT_EQ(3u, find_one("F.TXT").size);
    uint16_t h = 0;
    ASSERT_EQ(0, dos_open("OPEN.DAT", open_read_write, &h));
    simtest::write_host(r / "F.TXT", "abcdef");
    EXPECT_EQ(6u, find_one("F.TXT").size);
    simtest::fs::permissions(r / "F.TXT", simtest::fs::perms::owner_write, simtest::fs::perm_options::remove);
    EXPECT_EQ(attr_archive | attr_read_only, find_one("F.TXT").attr);
    ASSERT_EQ(0, dos_close(h));
    simtest::fs::permissions(r / "F.TXT", simtest::fs::perms::owner_write, simtest::fs::perm_options::add);
    EXPECT_EQ(attr_archive, find_one("F.TXT").attr);
    simtest::write_host(r / "F.TXT", "abcdefgh");
    EXPECT_EQ(8u, find_one("F.TXT").size);
}

// Another PC on the same directories (another workstation): each change it
// makes through its DOS services shows on this one at its next call.
TEST_P(listings, changes_of_another_pc_show)
{
    test::sim_fixture here;
    watch(here);
    path r = here.root();
    simtest::fs::create_directories(r / "D");
    simtest::write_host(r / "D" / "F.TXT", "abc");
    settle(r);
    test::sim_fixture there(simtest::machine({simtest::drive('C', r)}));
    struct step {
        const char* what;
        std::function<void()> change; // on the other PC
        names expected;               // what a search of \D finds here afterwards
        uint32_t size;                // of \D\F.TXT here afterwards (0: gone)
        uint8_t attr;
    };
    auto write_f = [](const char* text) {
        uint16_t h = 0, n = 0;
        ASSERT_EQ(0, dos_open("\\D\\F.TXT", open_read_write, &h));
        ASSERT_EQ(0, dos_seek(h, seek_end, 0, nullptr));
        ASSERT_EQ(0, dos_write(h, text, static_cast<uint16_t>(std::strlen(text)), &n));
        ASSERT_EQ(0, dos_close(h));
    };
    const step steps[] = {
        {"a file made",
         [] { ASSERT_EQ(0, simtest::write_dos("\\D\\NEW.TXT", "n")); },
         {".", "..", "F.TXT", "NEW.TXT"},
         3,
         attr_archive},
        {"a file grown", [&] { write_f("defg"); }, {".", "..", "F.TXT", "NEW.TXT"}, 7, attr_archive},
        {"attributes set",
         [] { ASSERT_EQ(0, dos_set_attributes("\\D\\F.TXT", attr_read_only)); },
         {".", "..", "F.TXT", "NEW.TXT"},
         7,
         attr_read_only},
        {"a directory made",
         [] { ASSERT_EQ(0, dos_mkdir("\\D\\SUB")); },
         {".", "..", "F.TXT", "NEW.TXT", "SUB"},
         7,
         attr_read_only},
        {"a file renamed",
         [] { ASSERT_EQ(0, dos_rename("\\D\\NEW.TXT", "\\D\\OLD.TXT")); },
         {".", "..", "F.TXT", "OLD.TXT", "SUB"},
         7,
         attr_read_only},
        {"a file deleted",
         [] { ASSERT_EQ(0, dos_delete("\\D\\OLD.TXT")); },
         {".", "..", "F.TXT", "SUB"},
         7,
         attr_read_only},
        {"a directory removed", [] { ASSERT_EQ(0, dos_rmdir("\\D\\SUB")); }, {".", "..", "F.TXT"}, 7, attr_read_only},
    };
    here.run_as_program([] { EXPECT_EQ(3u, find_one("\\D\\F.TXT").size); });
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        there.run_as_program(s.change);
        here.run_as_program([&] {
            EXPECT_EQ(s.expected, simtest::search_names("\\D\\*.*", 0x16));
            found f = find_one("\\D\\F.TXT");
            EXPECT_EQ(s.size, f.size);
            EXPECT_EQ(s.attr, f.attr);
        });
    }
}

ino_t inode_of(const path& p)
{
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The metadata file holds what a full rewrite of the table it holds would
// give (the one text a table has).
void expect_canonical(const path& dir)
{
    std::string bytes = simtest::read_host(dir / sim::meta_file_name);
    EXPECT_EQ(sim::meta_text(sim::load_meta(dir.string())), bytes);
}

sim::meta_record rec(uint8_t attr, uint16_t time, int64_t nsec, uint64_t size)
{
    sim::meta_record r;
    r.attr = attr;
    r.date = 0x2A21;
    r.time = time;
    r.mtime_sec = 1700000000;
    r.mtime_nsec = nsec;
    r.size = size;
    return r;
}

// The metadata file written in place where the text keeps its length and
// the file is still the one written or read last, else replaced: its bytes
// are always those of a full rewrite.
TEST(metadata_file, written_in_place_only_over_the_known_file)
{
    simtest::temp_dir d;
    path meta = d.path() / sim::meta_file_name;
    std::string dir = d.path().string();
    sim::meta_file_state state;
    sim::meta_table t;
    struct step {
        const char* what;
        std::function<void()> change; // of the table, or from outside
        sim::meta_write expected;
    };
    auto outside = [&](const std::string& text) {
        simtest::write_host(d.path() / "other", text);
        simtest::fs::rename(d.path() / "other", meta);
    };
    const step steps[] = {
        {"first write",
         [&] {
             t["A.TXT"] = rec(0x20, 0x6000, 5, 3);
             t["B.TXT"] = rec(0x20, 0x6000, 7, 10);
         },
         sim::meta_write::replaced},
        {"a time word", [&] { t["A.TXT"].time = 0x6001; }, sim::meta_write::in_place},
        {"two lines",
         [&] {
             t["A.TXT"].attr = 0x21;
             t["B.TXT"].size = 11;
         },
         sim::meta_write::in_place},
        {"nothing", [] {}, sim::meta_write::in_place},
        {"a longer size", [&] { t["B.TXT"].size = 100; }, sim::meta_write::replaced},
        {"a shorter time",
         [&] {
             t["A.TXT"].mtime_nsec = 9;
             t["B.TXT"].mtime_nsec = 123456789;
         },
         sim::meta_write::replaced},
        {"a line more", [&] { t["C.TXT"] = rec(0x20, 0x6000, 1, 1); }, sim::meta_write::replaced},
        {"replaced from outside, same length",
         [&] {
             outside(sim::meta_text(t));
             t["A.TXT"].time = 0x6002;
         },
         sim::meta_write::replaced},
        {"grown from outside",
         [&] {
             simtest::write_host(meta, simtest::read_host(meta) + "X.TXT 20 0 0 1 1 1\n");
             t["A.TXT"].time = 0x6003;
         },
         sim::meta_write::replaced},
        {"removed from outside",
         [&] {
             simtest::fs::remove(meta);
             t["A.TXT"].time = 0x6004;
         },
         sim::meta_write::replaced},
        {"in place again", [&] { t["C.TXT"].attr = 0x22; }, sim::meta_write::in_place},
        {"emptied", [&] { t.clear(); }, sim::meta_write::removed},
        {"written again", [&] { t["D.TXT"] = rec(0x20, 0x6000, 5, 3); }, sim::meta_write::replaced},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        ino_t before = inode_of(meta);
        EXPECT_EQ(s.expected, sim::store_meta(dir, t, &state));
        if (t.empty()) {
            EXPECT_FALSE(simtest::fs::exists(meta));
            continue;
        }
        EXPECT_EQ(sim::meta_text(t), simtest::read_host(meta));
        EXPECT_EQ(s.expected == sim::meta_write::in_place, inode_of(meta) == before);
        EXPECT_EQ(t, sim::load_meta(dir)); // a fresh read gives the table back
        EXPECT_FALSE(simtest::fs::exists(d.path() / ".velmora-dir.new"));
    }
}

// Another PC on a directory whose files this PC opens (its entries alone
// watched): records the other writes in place show here at once.
TEST_P(listings, records_written_in_place_by_another_pc_show)
{
    test::sim_fixture here;
    watch(here);
    path r = here.root();
    simtest::fs::create_directories(r / "D");
    simtest::write_host(r / "D" / "F.TXT", "abc");
    simtest::write_host(r / "D" / "OPEN.DAT", "o");
    settle(r);
    test::sim_fixture there(simtest::machine({simtest::drive('C', r)}));
    there.run_as_program([] { ASSERT_EQ(0, dos_set_attributes("\\D\\F.TXT", attr_archive)); });
    here.run_as_program([] {
        EXPECT_EQ(0, simtest::open_close("\\D\\OPEN.DAT", open_read_write));
        EXPECT_EQ(attr_archive, find_one("\\D\\F.TXT").attr);
    });
    ino_t meta = inode_of(r / "D" / sim::meta_file_name);
    const uint8_t attrs[] = {attr_hidden, attr_archive | attr_system, 0, attr_archive | attr_hidden};
    for (uint8_t a : attrs) {
        SCOPED_TRACE(a);
        there.run_as_program([a] { ASSERT_EQ(0, dos_set_attributes("\\D\\F.TXT", a)); });
        here.run_as_program([a] { EXPECT_EQ(a, find_one("\\D\\F.TXT", 0x16).attr); });
        EXPECT_EQ(meta, inode_of(r / "D" / sim::meta_file_name)); // written in place
        expect_canonical(r / "D");
    }
    // The other PC's writes, in place or replaced as their lengths fall,
    // with the date and time words it sets.
    for (uint16_t t = 0x6000; t < 0x6010; t++) {
        there.run_as_program([t] {
            uint16_t h = 0, n = 0;
            ASSERT_EQ(0, dos_open("\\D\\F.TXT", open_read_write, &h));
            ASSERT_EQ(0, dos_seek(h, seek_end, 0, nullptr));
            ASSERT_EQ(0, dos_write(h, "x", 1, &n));
            ASSERT_EQ(0, dos_set_file_time(h, 0x2A21, t));
            ASSERT_EQ(0, dos_close(h));
        });
        here.run_as_program([t] {
            found f = find_one("\\D\\F.TXT", 0x16);
            EXPECT_EQ(t, f.time);
            EXPECT_EQ(0x2A21, f.date);
            EXPECT_EQ(3u + (t - 0x6000) + 1, f.size);
        });
        expect_canonical(r / "D");
    }
}

// A metadata file replaced from outside between two closes after writing:
// what the outside table records stays, the file is what a full rewrite
// of the table gives.
TEST_P(listings, metadata_replaced_from_outside_between_closes)
{
    test::sim_fixture pc;
    watch(pc);
    path r = pc.root();
    simtest::write_host(r / "G.TXT", "g");
    settle(r);
    auto write_f = [](uint16_t time) {
        uint16_t h = 0, n = 0;
        ASSERT_EQ(0, dos_open("F.TXT", open_read_write, &h));
        ASSERT_EQ(0, dos_seek(h, seek_end, 0, nullptr));
        ASSERT_EQ(0, dos_write(h, "f", 1, &n));
        ASSERT_EQ(0, dos_set_file_time(h, 0x2A21, time));
        ASSERT_EQ(0, dos_close(h));
    };
    ASSERT_EQ(0, simtest::write_dos("F.TXT", "f"));
    write_f(0x6000);
    // Another program records G.TXT, hidden, with its own words.
    struct stat g {};
    ASSERT_EQ(0, stat((r / "G.TXT").c_str(), &g));
    sim::meta_table outside = sim::load_meta(r.string());
    sim::meta_record gr;
    gr.attr = attr_hidden;
    gr.date = 0x2A22;
    gr.time = 0x5000;
    gr.mtime_sec = g.st_mtim.tv_sec;
    gr.mtime_nsec = g.st_mtim.tv_nsec;
    gr.size = 1;
    outside["G.TXT"] = gr;
    simtest::write_host(r / "other", sim::meta_text(outside));
    simtest::fs::rename(r / "other", r / sim::meta_file_name);
    write_f(0x6001);
    write_f(0x6002);
    sim::meta_table now = sim::load_meta(r.string());
    ASSERT_EQ(1u, now.count("G.TXT"));
    EXPECT_EQ(gr, now["G.TXT"]);
    EXPECT_EQ(0x6002, now["F.TXT"].time);
    expect_canonical(r);
    found f = find_one("G.TXT", 0x16);
    EXPECT_EQ(attr_hidden, f.attr);
    EXPECT_EQ(0x5000, f.time);
}

// The kernel keeps listings of at most max_listings folders: the call after
// the one that reached the limit starts the cache afresh (a new epoch), and
// only that call.
TEST(listing_limit, the_call_after_the_limit_starts_afresh_once)
{
    test::sim_fixture pc;
    pc.pc().dos.volume.use_watches(false); // no host watch per folder
    path r = pc.root();
    const size_t folders = sim::dir_cache::max_listings;
    for (size_t i = 0; i < folders; i++)
        simtest::fs::create_directory(r / ("D" + std::to_string(i)));
    settle(r);
    far_ptr where;
    ASSERT_NE(nullptr, conventional_alloc(sizeof(search_record), &where));
    dos_set_dta(where);
    uint64_t start = pc.pc().dos.volume.epoch();
    // Each search is followed by a call that needs no listing: the one
    // after the limit starts afresh, and the one after it must not again.
    for (size_t i = 0; i < folders; i++) {
        ASSERT_EQ(0, dos_find_first(("\\D" + std::to_string(i) + "\\*.*").c_str(), attr_directory)) << i;
        EXPECT_EQ(2, dos_current_drive());
    }
    EXPECT_EQ(start + 1, pc.pc().dos.volume.epoch());
}

} // namespace
