// A simulated PC for tests: drive C on a fresh temporary host directory (or
// a machine description the test lays out), console output captured, and a
// running "test program" so that core code can call DOS services directly.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "sim/machine/pc.h"
#include "sim/machine/process.h"

namespace test {

// A new, empty temporary directory named prefix-PID-N (tests run as many
// processes at once, so every name is its own).
std::filesystem::path make_temp_dir(const std::string& prefix);

// A machine whose one drive, C, is the host directory dir (as it is: the
// fixture neither makes nor removes it).
sim::machine_desc drive_c_on(const std::filesystem::path& dir);

class sim_fixture {
public:
    // Drive C is a new temporary directory (root()).
    sim_fixture();
    // The machine as given; its drives' dirs are used as they are.
    explicit sim_fixture(const sim::machine_desc& m);
    ~sim_fixture();

    std::filesystem::path root() const { return dir; }
    sim::pc& pc() { return *machine; }

    // Runs fn as a program of its own (its DOS exit, such as the engine's
    // fatal routine, returns here). fn must hold nothing that needs a
    // destructor across a call that may exit.
    sim::run_result run_as_program(const std::function<void()>& fn);

    // Arms a fault: the nth call of DOS service ah (or every call from the
    // nth on) fails with the DOS error.
    void fail_call(uint8_t ah, uint32_t nth, int16_t error, bool from_nth_on = false);
    // The nth write (service 40h) stores only bytes bytes.
    void cut_write(uint32_t nth, int32_t bytes);
    void clear_faults() { machine->faults.clear(); }
    // Calls of service ah counted since the PC was made (or the last reset).
    uint32_t calls_of(uint8_t ah);
    void count_calls(uint8_t ah); // starts counting ah from zero

    std::string output; // everything the programs wrote to the console

private:
    void start();
    std::filesystem::path dir;
    bool own_dir = false;
    std::unique_ptr<sim::pc> machine;
    sim::process* test_program = nullptr;
};

} // namespace test
