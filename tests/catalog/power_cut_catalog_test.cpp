// A power cut at every write of a catalog creation: each prefix of its write
// log replayed onto a copy, the write after it whole, not at all or half.
// Whole or none: the checker accepts every file as an interrupted operation
// may leave it, and the catalog reads back (directories and rules) as a part
// of the finished one, growing cut by cut. Half: the files are read without
// a fault of the reader (an error or the engine's fatal end is accepted).
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "catalog/layout.h"
#include "engine/check/check.h"
#include "tests/catalog/catalog_machine.h"
#include "tools/replay/write_log_replay.h"

namespace catalog_test {
namespace {

std::set<std::string> lines_of(const std::string& text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("dir ", 0) == 0 || l.rfind("rule ", 0) == 0)
            lines.insert(l);
    return lines;
}

// The catalog probe's reading of the catalog in dir: its directory and rule
// lines, and how the run ended.
struct reading {
    int code = -1;
    std::set<std::string> lines;
};

reading read_catalog(const fs::path& drive)
{
    catalog_machine m;
    fs::remove_all(m.drive_root());
    fs::copy(drive, m.drive_root(), fs::copy_options::recursive);
    sim::run_result r = m.probe("dump");
    return {r.code, lines_of(m.output())};
}

TEST(power_cut, every_write_of_a_catalog_creation)
{
    catalog_machine made;
    made.make_dirs({"DATA/LEDGER", "DATA/OLD", "HOME/ANN", "HOME/BOB"});
    fs::path log = made.root / "writes.log";
    made.desc.write_log = log.string();
    ASSERT_EQ(made.probe("create", "abc").code, 0) << made.output();
    reading finished = read_catalog(made.drive_root());
    ASSERT_EQ(finished.code, 0);
    std::vector<replay::change> changes;
    std::string error;
    ASSERT_TRUE(replay::read_log(log.string(), &changes, &error)) << error;
    const char made_drive = made.desc.drive;
    fs::path base = made.root / "base", copy = made.root / "copy";
    fs::create_directories(base);
    for (const auto& e : fs::directory_iterator(made.drive_root()))
        if (e.is_directory() && e.path().filename() != "ZEM")
            fs::copy(e.path(), base / e.path().filename(), fs::copy_options::recursive);
    int replayed = 0, read_back = 0;
    size_t last_size = 0;
    // Files whose header block has been written (creation writes the file's
    // first bytes as zeros, then its header): before, a file is being made.
    std::set<std::string> headed;
    auto makes = [](const replay::change& c) {
        return c.op == "write" && c.number == 0 && c.bytes.size() >= 2 && c.bytes[0] == 97 && c.bytes[1] == 0;
    };
    for (size_t k = 0; k < changes.size(); k++) {
        for (replay::cut how : {replay::cut::none, replay::cut::whole, replay::cut::half}) {
            if (how == replay::cut::half && changes[k].op != "write")
                continue;
            fs::remove_all(copy);
            fs::copy(base, copy, fs::copy_options::recursive);
            ASSERT_TRUE(replay::apply(changes, k, how, {{made.desc.drive, copy.string()}}, &error)) << error;
            replayed++;
            std::string where = "cut at change " + std::to_string(k) + " " + changes[k].op + " " + changes[k].path;
            engine_check::options after_fault;
            after_fault.after_fault = true;
            bool complete_set = true;
            for (uint16_t i = 0; i < catalog_file_count; i++) {
                std::string dos = std::string(1, made_drive) + ":\\ZEM" + catalog_files[i].name;
                bool done =
                    headed.count(dos) || (how == replay::cut::whole && makes(changes[k]) && changes[k].path == dos);
                complete_set = complete_set && done;
                if (how == replay::cut::half || !done)
                    continue;
                fs::path f = copy / "ZEM" / (catalog_files[i].name + 1);
                for (const engine_check::finding& x : engine_check::check_file(f.string(), after_fault))
                    ADD_FAILURE() << where << ": " << engine_check::describe(x);
            }
            if (!complete_set)
                continue;
            reading r = read_catalog(copy);
            EXPECT_TRUE(r.code == 0 || r.code == 5) << where << " ended with " << r.code;
            if (how == replay::cut::half)
                continue;
            read_back += r.code == 0;
            for (const std::string& l : r.lines)
                EXPECT_TRUE(finished.lines.count(l)) << where << ": " << l << " is not in the finished catalog";
            if (r.code == 0) {
                EXPECT_GE(r.lines.size(), last_size) << where << ": the catalog lost what it held";
                last_size = r.lines.size();
            }
        }
        if (makes(changes[k]))
            headed.insert(changes[k].path);
        std::vector<replay::change> one = {changes[k]};
        ASSERT_TRUE(replay::apply(one, 1, replay::cut::whole, {{made.desc.drive, base.string()}}, &error)) << error;
        if (HasFailure())
            return;
    }
    std::printf("%zu changes; %d cut points replayed; %d read back whole\n", changes.size(), replayed, read_back);
}

} // namespace
} // namespace catalog_test
