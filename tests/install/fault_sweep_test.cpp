// A whole installation under a fault at every DOS call it makes: the Nth
// call of each file service fails once, or from then on, or a write stores
// half its bytes. Every run ends with 0, 1 or 5; after 0 the catalog is
// sound and holds every directory the walk could enter; a copy cut short
// stays only where its delete was refused too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "engine/check/check.h"
#include "tests/install/scenario.h"
#include "tests/support/fault_sweep_case.h"

namespace install_test {
namespace {

const uint8_t swept_services[] = {0x3F, 0x40, 0x42, 0x3D, 0x3C, 0x3E, 0x4E, 0x4F};
const char* const catalog_names[] = {"ASDB.PAC", "ASNX.PAC", "AVFC.PAC", "AVFH.PAC",
                                     "AVFS.PAC", "AVFT.PAC", "AVNX.PAC", "AVPA.PAC"};

// Directories of the swept drive: a few levels, DIRECTORIES of them in all
// (VELMORA_FAULT_SWEEP_DIRS, default 50).
int directory_count()
{
    const char* v = std::getenv("VELMORA_FAULT_SWEEP_DIRS");
    return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 50;
}

void lay_tree(const fs::path& f, int count)
{
    int made = 0;
    for (int i = 0; made < count; i++) {
        fs::path top = f / ("D" + std::to_string(i));
        fs::create_directories(top);
        made++;
        for (int j = 0; j < 6 && made < count; j++, made++)
            fs::create_directories(top / ("S" + std::to_string(j)));
    }
}

// The paths of the directory records in AVPA.PAC, read from its areas.
std::set<std::string> registered_paths(const fs::path& avpa)
{
    std::string b = read_file(avpa);
    std::set<std::string> paths;
    for (size_t pos = 512; pos + 6 <= b.size();) {
        auto word = [&](size_t at) { return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8; };
        unsigned mark = word(pos), space = word(pos + 2), length = word(pos + 4);
        if (mark == 0xFAFA && length > 2 && pos + 6 + length <= b.size())
            paths.insert(b.substr(pos + 8, b.find('\0', pos + 8) - (pos + 8)));
        pos += 6 + space;
    }
    return paths;
}

// Every directory of the drive as the catalog names it ("\D0\S1").
std::set<std::string> drive_paths(const fs::path& f)
{
    std::set<std::string> paths = {"\\"};
    for (const auto& e : fs::recursive_directory_iterator(f))
        if (e.is_directory())
            paths.insert("\\" + fs::relative(e.path(), f).string());
    for (std::string p : std::set<std::string>(paths)) {
        std::string dos = p;
        for (char& c : dos)
            if (c == '/')
                c = '\\';
        paths.erase(p);
        paths.insert(dos);
    }
    return paths;
}

struct sweep_counts {
    int runs = 0;
    std::map<int, int> by_code;
};

// One run with the fault armed; checks what it leaves. The calls of each
// service in the run without faults come back through calls.
void run_with(const sim::fault_desc* fault, sweep_counts* counts, std::map<uint8_t, uint32_t>* calls)
{
    scenario s;
    s.desc.drive = 'A';
    s.lay_distribution(s.drive_dir('A'));
    lay_tree(s.drive_dir('F'), directory_count() - 1);
    if (fault != nullptr)
        s.desc.faults = {*fault};
    if (calls != nullptr)
        for (uint8_t ah : swept_services)
            s.desc.faults.push_back({ah, 0xFFFFFFFF, sim::fault_mode::once}); // counts only
    sim::run_result r = s.run("install", {{"f\r"}, {"abc\r"}});
    std::string what = fault == nullptr
                           ? std::string("no fault")
                           : "service " + std::to_string(fault->service) + " call " + std::to_string(fault->nth) +
                                 " mode " + std::to_string(static_cast<int>(fault->mode));
    // A fault in the loader's own calls may keep the program from starting;
    // one that makes the dialogue ask more than the script answers ends with
    // the keyboard's input (code 1), as a user who types no more would.
    ASSERT_TRUE(r.end == sim::run_end::exited || r.end == sim::run_end::not_found || r.end == sim::run_end::no_input)
        << what;
    counts->runs++;
    if (r.end == sim::run_end::not_found) {
        counts->by_code[-1]++;
        return;
    }
    ASSERT_TRUE(r.code == 0 || r.code == 1 || r.code == 5) << what << " ended with " << int(r.code) << "\n"
                                                           << s.output();
    counts->by_code[r.code]++;
    if (calls != nullptr)
        for (const sim::fault& f : s.pc().faults)
            (*calls)[f.service] = f.seen;
    fs::path zem = s.drive_dir('F') / "ZEM";
    // A copy cut short stays only where its delete was refused: the copy's
    // own file was still open, its close having failed.
    bool close_failed = fault != nullptr && fault->service == 0x3E;
    for (const char* name : distribution_names) {
        if (fs::exists(zem / name) && !close_failed) {
            EXPECT_EQ(read_file(zem / name), read_file(s.drive_dir('A') / name)) << what << ": " << name;
        }
    }
    if (r.code != 0)
        return;
    for (const char* name : catalog_names) {
        std::vector<engine_check::finding> found =
            engine_check::check_file((zem / name).string(), engine_check::options());
        for (const engine_check::finding& f : found)
            ADD_FAILURE() << what << ": " << engine_check::describe(f);
    }
    // A failed directory search ends the walk of that directory early; any
    // other fault leaves every directory registered.
    std::set<std::string> held = registered_paths(zem / "AVPA.PAC");
    bool search_failed = fault != nullptr && (fault->service == 0x4E || fault->service == 0x4F);
    for (const std::string& p : drive_paths(s.drive_dir('F'))) {
        if (!search_failed) {
            EXPECT_TRUE(held.count(p)) << what << ": no record for " << p;
        }
    }
}

using sweep_case = test::fault_sweep_case;

class install_under_faults : public ::testing::TestWithParam<sweep_case> {};

TEST_P(install_under_faults, every_call_fails_and_the_run_ends_soundly)
{
    sweep_counts counts;
    std::map<uint8_t, uint32_t> calls;
    run_with(nullptr, &counts, &calls);
    ASSERT_EQ(counts.by_code[0], 1);
    uint8_t ah = GetParam().service;
    ASSERT_GT(calls[ah], 0u);
    for (uint32_t n = 1; n <= calls[ah]; n++) {
        sim::fault_desc f{ah, n, GetParam().mode};
        run_with(&f, &counts, nullptr);
        if (HasFatalFailure())
            return;
    }
    std::printf("service %02Xh: %u calls in a run, %d faults injected; ended with 0: %d, 1: %d, 5: %d, "
                "not started: %d\n",
                ah, calls[ah], counts.runs - 1, counts.by_code[0] - 1, counts.by_code[1], counts.by_code[5],
                counts.by_code[-1]);
}

INSTANTIATE_TEST_SUITE_P(file_services, install_under_faults,
                         ::testing::ValuesIn(test::fault_sweep_cases(swept_services)), test::fault_sweep_case_name);

} // namespace
} // namespace install_test
