// Power cuts at every write: the writes of a random sequence of engine
// operations are recorded through the simulated PC's write log, and every
// prefix is replayed onto a copy with the write after it whole, not at all,
// or half stored. Whole or none: the checker accepts what an interrupted
// operation may leave, and every key of the operations completed before the
// cut is found through the right links. Half: the engine reads the torn file
// without going out of bounds (an error code or its fatal end), and at most
// one node's keys are missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/check/check.h"
#include "engine/engine.h"
#include "engine/harness.h"
#include "tests/support/sim_fixture.h"
#include "tools/replay/write_log_replay.h"

namespace {

namespace fs = std::filesystem;
using key_text = std::string; // 8 key bytes

constexpr uint16_t key_length = 8;

// Operations of the recorded run (VELMORA_POWER_CUT_OPS, default 300).
int operation_count()
{
    const char* v = std::getenv("VELMORA_POWER_CUT_OPS");
    return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 300;
}

struct recorded_run {
    std::vector<replay::change> changes;
    std::vector<uint64_t> ends;           // log lines after operation i
    std::vector<std::set<key_text>> keys; // keys present after operation i
    uint64_t opened_at = 0;               // log lines once both files exist
};

key_text random_key(std::mt19937& rng)
{
    key_text k(key_length, '\0');
    for (char& c : k)
        c = static_cast<char>('A' + rng() % 6); // few values: duplicates of the first bytes, splits and merges
    return k;
}

// A run of random operations on an index (keys of 8 bytes, no duplicates)
// and a variable-length file, with the write log on.
recorded_run record(int operations, unsigned seed)
{
    recorded_run run;
    test::sim_fixture sim;
    fs::path log = sim.root() / "WRITES.LOG";
    sim.pc().write_log = std::fopen(log.string().c_str(), "a");
    engine_forget();
    EXPECT_EQ(init_engine(10, 32, 4), 0);
    EXPECT_EQ(create_index_file(1, "C:\\K.IDX", key_length, 0, 0, 0, 1048, 0), 0);
    EXPECT_EQ(create_data_file(2, "C:\\V.DAT", 2, 1048, mode_variable), 0);
    run.opened_at = sim.pc().write_log_lines;
    std::mt19937 rng(seed);
    std::set<key_text> keys;
    std::vector<int32_t> records;
    for (int i = 0; i < operations; i++) {
        unsigned r = rng() % 10;
        if (r < 5 || keys.empty()) {
            key_text k = random_key(rng);
            if (add_key(1, k.data(), 1000 + i, static_cast<uint16_t>(rng() % 3)) == 0)
                keys.insert(k);
        } else if (r < 8) {
            auto it = std::next(keys.begin(), static_cast<long>(rng() % keys.size()));
            int32_t at = find_key(1, it->data());
            EXPECT_EQ(delete_key(1, it->data(), at), 0);
            keys.erase(it);
        } else if (r < 9 || records.empty()) {
            uint16_t n = static_cast<uint16_t>(rng() % 300);
            int32_t p = new_variable_record(2, n);
            if (p != 0) {
                std::string data(n, static_cast<char>('a' + i % 26));
                write_variable_record(2, p, data.data(), n);
                records.push_back(p);
            }
        } else {
            size_t j = rng() % records.size();
            release_variable_space(2, records[j]);
            records.erase(records.begin() + static_cast<long>(j));
        }
        run.ends.push_back(sim.pc().write_log_lines);
        run.keys.push_back(keys);
    }
    close_file(1, 0);
    close_file(2, 0);
    engine_forget();
    std::fclose(sim.pc().write_log);
    sim.pc().write_log = nullptr;
    std::string error;
    EXPECT_TRUE(replay::read_log(log.string(), &run.changes, &error)) << error;
    return run;
}

// What the engine finds in K.IDX through the right links from the first key.
struct read_back {
    bool opened = false;
    bool ended = false; // the walk reached the end (no error, no fatal end)
    std::set<key_text> keys;
};
read_back walked; // static: the engine's fatal end leaves the program's frames at once

read_back walk_keys(const fs::path& dir)
{
    test::sim_fixture sim(test::drive_c_on(dir));
    walked = read_back{};
    sim.run_as_program([] {
        engine_forget();
        if (init_engine(10, 32, 4) != 0 || open_file(1, "C:\\K.IDX", 0) != 0)
            return;
        walked.opened = true;
        uint8_t key[key_length];
        for (int32_t p = first_key(1, key); p != 0; p = next_key(1, key)) {
            walked.keys.insert(key_text(reinterpret_cast<char*>(key), key_length));
            if (walked.keys.size() > 100000)
                return;
        }
        walked.ended = engine_error == 0;
        close_file(1, 0);
    });
    engine_forget();
    return walked;
}

// The last operation completed within the first lines changes (-1: none).
int completed_before(const recorded_run& run, uint64_t lines)
{
    int j = -1;
    while (j + 1 < static_cast<int>(run.ends.size()) && run.ends[static_cast<size_t>(j + 1)] <= lines)
        j++;
    return j;
}

TEST(power_cut, every_write_of_random_operations_cut_whole_none_or_half)
{
    recorded_run run = record(operation_count(), 12);
    ASSERT_FALSE(run.changes.empty());
    fs::path base = test::make_temp_dir("velmora-cut-base");
    fs::path copy = test::make_temp_dir("velmora-cut");
    std::string error;
    int replayed = 0, torn_found = 0, torn_parents = 0;
    for (size_t k = 0; k < run.changes.size(); k++) {
        for (replay::cut how : {replay::cut::whole, replay::cut::none, replay::cut::half}) {
            if (how == replay::cut::half && run.changes[k].op != "write")
                continue;
            fs::remove_all(copy);
            fs::copy(base, copy, fs::copy_options::recursive);
            ASSERT_TRUE(replay::apply(run.changes, k, how, {{'C', copy.string()}}, &error)) << error;
            replayed++;
            if (k + (how == replay::cut::whole) <= run.opened_at)
                continue; // the files are still being made
            uint64_t lines = k + (how == replay::cut::whole ? 1 : 0);
            int done = completed_before(run, lines);
            std::set<key_text> before = done >= 0 ? run.keys[static_cast<size_t>(done)] : std::set<key_text>();
            std::set<key_text> after =
                done + 1 < static_cast<int>(run.keys.size()) ? run.keys[static_cast<size_t>(done + 1)] : before;
            engine_check::options after_fault;
            after_fault.after_fault = true;
            std::vector<engine_check::finding> found = engine_check::check_file((copy / "K.IDX").string(), after_fault);
            read_back r = walk_keys(copy);
            std::string where = "cut at change " + std::to_string(k) + " (" + run.changes[k].op + ") " +
                                (how == replay::cut::whole  ? "whole"
                                 : how == replay::cut::none ? "none"
                                                            : "half");
            if (how != replay::cut::half) {
                for (const engine_check::finding& f : found)
                    ADD_FAILURE() << where << ": " << engine_check::describe(f);
                ASSERT_TRUE(r.opened && r.ended) << where;
                for (const key_text& key : before)
                    if (!r.keys.count(key) && after.count(key))
                        ADD_FAILURE() << where << ": key " << key << " of a completed operation is lost";
                for (const key_text& key : r.keys)
                    if (!before.count(key) && !after.count(key))
                        ADD_FAILURE() << where << ": key " << key << " was never added";
                continue;
            }
            if (!found.empty())
                torn_found++;
            size_t missing = 0;
            for (const key_text& key : before)
                missing += !r.keys.count(key) && after.count(key);
            // A torn leaf loses at most its own keys (512-byte nodes hold at
            // most 41 of 8 bytes). A torn parent on the way down may lead
            // the walk past leaves on the left: the checker reports it.
            if (r.opened && r.ended && missing > 41) {
                EXPECT_FALSE(found.empty()) << where << ": " << missing << " keys lost, and the checker sees nothing";
                torn_parents++;
            }
            if (HasFailure())
                return;
        }
        std::vector<replay::change> one = {run.changes[k]};
        ASSERT_TRUE(replay::apply(one, 1, replay::cut::whole, {{'C', base.string()}}, &error)) << error;
        if (HasFailure())
            return;
    }
    std::printf("%zu changes of %zu operations; %d cut points replayed; %d torn writes reported by the checker, "
                "%d of them losing more than a leaf\n",
                run.changes.size(), run.ends.size(), replayed, torn_found, torn_parents);
    fs::remove_all(base);
    fs::remove_all(copy);
}

} // namespace
