// The simulated PC test fixture.
#include "tests/support/sim_fixture.h"

#include <unistd.h>

#include <atomic>

namespace test {

// Builds and tears down the simulated PC that tests run their DOS calls on. A constructor makes
// the machine, on a new directory of its own or from a given description, and start() then
// captures the console and begins the host process that DOS calls need. Faults and call counters
// share the machine's one fault list, so clearing the faults drops the counters too.
std::filesystem::path make_temp_dir(const std::string& prefix)
{
    static std::atomic<int> serial{0};
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        std::filesystem::path d = base / (prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        // create_directory returns false when the name is already there, for instance left by an
        // earlier process with the same id, and the loop then tries the next serial number. Other
        // failures throw, so they cannot make it loop forever.
        if (std::filesystem::create_directory(d))
            return d;
    }
}

sim::machine_desc drive_c_on(const std::filesystem::path& dir)
{
    sim::machine_desc m;
    sim::drive_desc c;
    c.letter = 'C';
    c.dir = dir.string();
    m.drives = {{'C', c}};
    return m;
}

sim_fixture::sim_fixture() : dir(make_temp_dir("velmora-test")), own_dir(true)
{
    sim::machine_desc m;
    sim::drive_desc c;
    c.letter = 'C';
    c.dir = dir.string();
    c.kind = sim::drive_kind::fixed;
    m.drives['C'] = c;
    m.drive = 'C';
    m.clock = "1995-06-14 18:05:00";
    machine = std::make_unique<sim::pc>(m);
    start();
}

// own_dir keeps its default of false, so the destructor leaves the description's directories in
// place.
sim_fixture::sim_fixture(const sim::machine_desc& m) : machine(std::make_unique<sim::pc>(m)) { start(); }

void sim_fixture::start()
{
    // The callback holds this, which is sound because the fixture owns the machine and resets it
    // in its destructor, while output still exists.
    machine->console_out = [this](const char* text, size_t n) { output.append(text, n); };
    test_program = sim::begin_host_process(*machine, "TEST");
}

sim_fixture::~sim_fixture()
{
    // The order matters: the process ends while its machine exists, and the machine goes before
    // its directory is removed.
    sim::end_host_process(*machine, test_program);
    machine.reset();
    if (own_dir) {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
}

sim::run_result sim_fixture::run_as_program(const std::function<void()>& fn)
{
    sim::run_result r = sim::run_host_program(*machine, "PROGRAM", "", fn);
    // The test program's own client and transfer area come back.
    sim::end_host_process(*machine, test_program);
    // The pointer is replaced with the new process, so the destructor ends this one and not the
    // one already ended.
    test_program = sim::begin_host_process(*machine, "TEST");
    return r;
}

void sim_fixture::fail_call(uint8_t ah, uint32_t nth, int16_t error, bool from_nth_on)
{
    sim::fault f;
    f.service = ah;
    f.nth = nth;
    f.from_nth_on = from_nth_on;
    f.error = error;
    machine->faults.push_back(f);
}

void sim_fixture::cut_write(uint32_t nth, int32_t bytes)
{
    sim::fault f;
    f.service = 0x40;
    f.nth = nth;
    f.short_write = bytes;
    machine->faults.push_back(f);
}

void sim_fixture::count_calls(uint8_t ah)
{
    sim::fault f;
    f.service = ah;
    f.nth = 0xFFFFFFFF; // never fires: only counts
    machine->faults.push_back(f);
}

uint32_t sim_fixture::calls_of(uint8_t ah)
{
    for (const sim::fault& f : machine->faults)
        if (f.service == ah && f.nth == 0xFFFFFFFF)
            return f.seen;
    return 0;
}

} // namespace test
