// Faults on real DOS: FAULTS.COM, the resident twin of a description's
// [faults] line, and INSTALL.EXE in DOSBox under a fault at the Nth call of
// each file service, once and from then on (and a write cut to half), on a
// drive of about 20 directories. Every run ends with 0, 1 or 5 in its time
// limit; after 0 `pac check` finds the catalog sound; the exit code is the
// simulated PC's for the same fault on the same tree. In CI a sample of the
// calls is swept; VELMORA_DOS_FAULT_SWEEP=all sweeps every one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include "tests/dos/dos_machine.h"
#include "tests/dos/host_reference.h"
#include "tests/support/fault_sweep_case.h"
#include "tests/support/sim_fixture.h"

namespace dos_test {
namespace {

// ---- FAULTS.COM itself ------------------------------------------------------

struct injector_machine {
    dos_machine dos;
    explicit injector_machine(const std::string& name) : dos(name, dos_kind::dosbox)
    {
        dos.add_drive('C', drive_spec{});
        fs::copy_file(dos_program("FAULTS.COM"), dos.dir('C') / "FAULTS.COM");
        fs::copy_file(test_program("PROBE.COM"), dos.dir('C') / "PROBE.COM");
        write_bytes(dos.dir('C') / "X.DAT", "data\r\n");
    }
};

TEST(fault_injector, says_its_usage_and_refuses_what_a_faults_line_could_not_be)
{
    DOS_TEST_REQUIRE(dos_kind::dosbox, dosrun_path(), dos_program("FAULTS.COM"), test_program("PROBE.COM"));
    injector_machine m("faults-usage");
    const struct {
        const char* args;
        int code;
    } cases[] = {
        {"", 1},
        {"3Fh", 1},
        {"3Fh 12", 1},
        {"3F 12 once", 1},   // no h
        {"13Fh 12 once", 1}, // AH is one byte
        {"3Gh 12 once", 1},
        {"3Fh 0 once", 1}, // counted from 1
        {"3Fh 4294967295 once", 1},
        {"3Fh 99999999999 once", 1},
        {"3Fh 1x once", 1},
        {"3Fh 12 twice", 1},
        {"3Fh 12 short", 1}, // only a write is cut short
        {"3Fh 12 once extra", 1},
        {"3fH 4294967294 ONCE", 0},
        {"40h 7 short", 0},
        {"4Eh 1 always", 0},
    };
    for (const auto& c : cases) {
        dos_result r = m.dos.run(std::string("FAULTS ") + c.args, std::nullopt, false, 30);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out << r.err;
        if (c.code == 1)
            EXPECT_EQ(r.out.rfind("usage: FAULTS SERVICE NTH MODE\r\n", 0), 0u) << c.args << "\n" << r.out;
        else
            EXPECT_EQ(r.out, "FAULTS: armed\r\n") << c.args;
    }
}

// dosrun loads one injector a [faults] line; each counts the opens made
// after it is loaded and fails its own with DOS error 5.
TEST(fault_injector, fails_the_nth_call_of_its_service_as_the_faults_line_says)
{
    DOS_TEST_REQUIRE(dos_kind::dosbox, dosrun_path(), dos_program("FAULTS.COM"), test_program("PROBE.COM"));
    // An open that passes gives handle 5, the first after the standard five.
    const std::string ok = "O X.DAT CF=0 AX=0005", denied = "O X.DAT CF=1 AX=0005";
    const struct {
        std::vector<std::string> faults;
        std::vector<std::string> opens;
    } cases[] = {
        {{"3Dh 2 once"}, {ok, denied, ok, ok}},
        {{"3Dh 2 always"}, {ok, denied, denied, denied}},
        {{"3Dh 1 once", "3Dh 3 once"}, {denied, ok, denied, ok}},
        {{"3Dh 4 once", "3Fh 1 always"}, {ok, ok, ok, denied}},
        {{"3Dh 5 once"}, {ok, ok, ok, ok}},
    };
    for (const auto& c : cases) {
        injector_machine m("faults-opens");
        m.dos.faults = c.faults;
        dos_result r = m.dos.run("PROBE O X.DAT O X.DAT O X.DAT O X.DAT", std::nullopt, false, 30);
        EXPECT_EQ(r.code, 0) << r.err;
        std::string want;
        for (const std::string& o : c.opens)
            want += o + "\r\n";
        EXPECT_EQ(r.out, want) << c.faults[0];
    }
}

// ---- the installer under faults ----------------------------------------------

const uint8_t swept_services[] = {0x3F, 0x40, 0x3C, 0x3D, 0x4E, 0x4F};
const std::string keys = "c\rabc\r";
constexpr int run_limit_s = 60;
const char* const catalog_names[8] = {"ASDB.PAC", "ASNX.PAC", "AVFC.PAC", "AVFH.PAC",
                                      "AVFS.PAC", "AVFT.PAC", "AVNX.PAC", "AVPA.PAC"};

// The swept drive: D0, D0\S0..S5, D1, ... 19 directories and the root, as
// the host sweep lays them out.
void lay_tree(const fs::path& c)
{
    int made = 0;
    for (int i = 0; made < 19; i++) {
        fs::create_directories(c / ("D" + std::to_string(i)));
        made++;
        for (int j = 0; j < 6 && made < 19; j++, made++)
            fs::create_directories(c / ("D" + std::to_string(i)) / ("S" + std::to_string(j)));
    }
}

// The diskette's files, unpacked once for every run and removed at exit.
const fs::path& diskette_files()
{
    struct unpacked {
        fs::path dir, files;
        unpacked() : dir(test::make_temp_dir("velmora-dos-sweep-diskette"))
        {
            std::string error;
            if (unpack_image(dos_program("ZEMDIST.IMG"), dir, &error))
                files = dir;
        }
        ~unpacked()
        {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    };
    static unpacked diskette;
    return diskette.files;
}

std::string fault_line(uint8_t service, uint32_t nth, sim::fault_mode mode)
{
    char line[40];
    std::snprintf(line, sizeof line, "%02Xh %u %s", service, nth,
                  mode == sim::fault_mode::once     ? "once"
                  : mode == sim::fault_mode::always ? "always"
                                                    : "short");
    return line;
}

// The calls of 40h that one write to standard output on the simulated PC
// is on DOS: there each line end goes out as a call of its own, CR LF, after
// the text before it (dos_write_stdout), so a write of "a\nb" is three.
uint32_t dos_calls_of_stdout_write(const uint8_t* text, uint16_t n)
{
    uint32_t calls = 0;
    uint16_t start = 0;
    for (uint16_t i = 0; i < n; i++)
        if (text[i] == '\n') {
            calls += 2;
            start = static_cast<uint16_t>(i + 1);
        }
    return calls + (start < n ? 1 : 0);
}

// What the run without faults on the simulated PC says of the DOS run: the
// calls of each swept service, and for each call of 40h the calls of 40h it
// is on DOS (1, or for standard output as above).
struct sim_calls {
    std::vector<uint32_t> seen;
    std::vector<uint32_t> dos_writes;

    uint32_t dos_count(uint8_t service) const
    {
        if (service != 0x40)
            return seen[static_cast<size_t>(std::find(std::begin(swept_services), std::end(swept_services), service) -
                                            std::begin(swept_services))];
        uint32_t n = 0;
        for (uint32_t w : dos_writes)
            n += w;
        return n;
    }
    // The call of the simulated PC that the DOS run's nth call of the
    // service is part of.
    uint32_t sim_nth(uint8_t service, uint32_t dos_nth) const
    {
        if (service != 0x40)
            return dos_nth;
        uint32_t before = 0;
        for (size_t j = 0; j < dos_writes.size(); j++) {
            before += dos_writes[j];
            if (dos_nth <= before)
                return static_cast<uint32_t>(j + 1);
        }
        return dos_nth;
    }
};

// The installer on the simulated PC with the same drives: its exit code;
// with calls what the run made (see sim_calls).
int sim_run(const sim::fault_desc* fault, sim_calls* calls)
{
    fs::path root = test::make_temp_dir("velmora-dos-sweep-sim");
    fs::copy(diskette_files(), root / "a", fs::copy_options::recursive);
    lay_tree(root / "c");
    sim::machine_desc m;
    m.drives['A'] = {};
    m.drives['A'].letter = 'A';
    m.drives['A'].dir = (root / "a").string();
    m.drives['A'].kind = sim::drive_kind::floppy;
    m.drives['A'].label = "ZEMDIST";
    m.drives['C'] = {};
    m.drives['C'].letter = 'C';
    m.drives['C'].dir = (root / "c").string();
    m.drive = 'A';
    m.environment = {{"COMSPEC", "Z:\\COMMAND.COM"}, {"PATH", "Z:\\"}, {"TZ", "EST5EDT"}};
    if (fault != nullptr)
        m.faults.push_back(*fault);
    std::function<void(sim::pc&)> watch_writes;
    if (calls != nullptr) {
        for (uint8_t ah : swept_services)
            m.faults.push_back({ah, 0xFFFFFFFE, sim::fault_mode::once}); // counts only
        watch_writes = [calls](sim::pc& p) {
            std::function<void(regs&)> write = p.dos_service[0x40];
            p.dos_service[0x40] = [calls, write, &p](regs& r) {
                calls->dos_writes.push_back(r.bx == 1 ? dos_calls_of_stdout_write(p.at({r.dx, r.ds}), r.cx) : 1);
                write(r);
            };
        };
    }
    host_result h = run_host(m, "install", keys, calls != nullptr ? &calls->seen : nullptr, watch_writes);
    std::error_code ec;
    fs::remove_all(root, ec);
    return h.code;
}

struct dos_outcome {
    int code = -1;
    double seconds = 0;
    std::string problem; // empty, or what is wrong with the run
};

// The installer in DOSBox under the fault, onto drive C as a FAT image (the
// simulated PC's listing order) or as a mounted folder: its exit code and
// wall time, the catalog checked by pac after exit 0.
dos_outcome dos_run(const std::string& fault, bool image = true)
{
    dos_machine m("sweep", dos_kind::dosbox);
    const drive_spec a = diskette_drive();
    m.add_drive('A', a);
    fs::copy(diskette_files(), m.dir('A'), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    drive_spec c;
    c.image = image;
    m.add_drive('C', c);
    lay_tree(m.dir('C'));
    m.current_drive = 'A';
    m.environment = {{"COMSPEC", "Z:\\COMMAND.COM"}, {"PATH", "Z:\\"}, {"TZ", "EST5EDT"}};
    m.faults = {fault};
    dos_result r = m.run("INSTALL", keys, false, run_limit_s);
    dos_outcome o;
    o.code = r.code;
    o.seconds = r.seconds;
    if (r.code != 0 && r.code != 1 && r.code != 5) {
        o.problem = "ended with " + std::to_string(r.code) + ": " + r.err;
        return o;
    }
    if (r.code != 0)
        return o;
    std::string cmd = "'" + (build_dir() / "bin" / "pac").string() + "' check";
    for (const char* f : catalog_names)
        cmd += " '" + (m.dir('C') / "ZEM" / f).string() + "'";
    cmd += " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        o.problem = "pac check finds the catalog unsound";
    return o;
}

// The calls swept: every one with VELMORA_DOS_FAULT_SWEEP=all, else the
// first eight, then about twelve spread over the rest, and the last.
std::vector<uint32_t> swept_calls(uint32_t calls)
{
    const char* v = std::getenv("VELMORA_DOS_FAULT_SWEEP");
    bool all = v != nullptr && std::string(v) == "all";
    std::vector<uint32_t> n;
    for (uint32_t i = 1; i <= calls; i++)
        if (all || i <= 8 || i == calls || (i - 8) % std::max<uint32_t>(1, (calls - 8) / 12) == 0)
            n.push_back(i);
    return n;
}

// DOSBox runs side by side: VELMORA_DOS_JOBS (default 2).
unsigned jobs()
{
    const char* v = std::getenv("VELMORA_DOS_JOBS");
    return v != nullptr && std::atoi(v) > 0 ? static_cast<unsigned>(std::atoi(v)) : 2u;
}

using sweep_case = test::fault_sweep_case;

class installer_under_faults_in_dosbox : public ::testing::TestWithParam<sweep_case> {};

TEST_P(installer_under_faults_in_dosbox, ends_soundly_with_the_simulated_pcs_exit_code)
{
    DOS_TEST_REQUIRE(dos_kind::dosbox, dosrun_path(), dos_program("INSTALL.EXE"), dos_program("ZEMDIST.IMG"),
                     dos_program("FAULTS.COM"), build_dir() / "bin" / "pac");
    ASSERT_FALSE(diskette_files().empty());
    const sweep_case c = GetParam();
    sim_calls sim;
    ASSERT_EQ(sim_run(nullptr, &sim), 0);
    uint32_t calls = sim.dos_count(c.service);
    ASSERT_GT(calls, 0u);
    std::vector<uint32_t> nths = swept_calls(calls);
    // The reference codes first, on this thread (the simulated PC's modules
    // are loaded one run at a time). The one difference between the two
    // PCs' counts: a write to standard output with line ends is several
    // calls of 40h on DOS, and a fault at any of them is one at that write.
    std::vector<int> expected;
    for (uint32_t n : nths) {
        sim::fault_desc f{c.service, sim.sim_nth(c.service, n), c.mode};
        expected.push_back(sim_run(&f, nullptr));
    }
    std::vector<dos_outcome> got(nths.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < jobs(); w++)
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < nths.size();)
                got[i] = dos_run(fault_line(c.service, nths[i], c.mode));
        });
    for (std::thread& t : workers)
        t.join();

    std::map<int, int> by_code;
    int differ = 0, image_only = 0;
    double longest = 0, total = 0;
    for (size_t i = 0; i < nths.size(); i++) {
        const std::string what = fault_line(c.service, nths[i], c.mode);
        by_code[got[i].code]++;
        longest = std::max(longest, got[i].seconds);
        total += got[i].seconds;
        if (got[i].problem.empty() && got[i].code == expected[i])
            continue;
        // DOSBox 0.74 places a write that starts past a file's end at its
        // end on a FAT image (a mounted folder's file grows as DOS's
        // should): after a failed write the engine's next write past the
        // end lands there in the wrong place. Such a run is run again onto
        // a mounted folder, where it must end as on the simulated PC.
        dos_outcome folder = dos_run(what, false);
        if (folder.problem.empty() && folder.code == expected[i]) {
            image_only++;
            std::printf("[ dosbox   ] %s: on the image %s%s, onto a folder as on the simulated PC (%d)\n", what.c_str(),
                        ("exit " + std::to_string(got[i].code)).c_str(),
                        got[i].problem.empty() ? "" : (", " + got[i].problem).c_str(), expected[i]);
            continue;
        }
        differ++;
        EXPECT_TRUE(got[i].problem.empty()) << what << ": " << got[i].problem;
        EXPECT_TRUE(folder.problem.empty()) << what << " onto a folder: " << folder.problem;
        EXPECT_EQ(got[i].code, expected[i]) << what << ": DOSBox and the simulated PC end differently";
        EXPECT_EQ(folder.code, expected[i]) << what << " onto a folder: DOSBox and the simulated PC end differently";
    }
    std::printf("[ dosbox   ] service %02Xh: %u calls in a run, %zu swept; ended with 0: %d, 1: %d, 5: %d; "
                "%d differ from the simulated PC on the image only (DOSBox's write past the end), %d otherwise; "
                "%.2f s a run on average, %.2f s the longest\n",
                c.service, calls, nths.size(), by_code[0], by_code[1], by_code[5], image_only, differ,
                total / nths.size(), longest);
    RecordProperty("dos_runs", static_cast<int>(nths.size()));
}

INSTANTIATE_TEST_SUITE_P(file_services, installer_under_faults_in_dosbox,
                         ::testing::ValuesIn(test::fault_sweep_cases(swept_services)), test::fault_sweep_case_name);

} // namespace
} // namespace dos_test
