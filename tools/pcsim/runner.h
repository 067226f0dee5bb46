// Runs a program of a simulated PC on a thread of its own, so that while it
// waits for a key the script goes on; only one of the two runs at a time.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "sim/machine/pc.h"

namespace pcsim {

class program_runner {
public:
    explicit program_runner(sim::pc& p);
    ~program_runner();

    // Runs body on the program thread; returns when it has finished or
    // waits for a key.
    void start(std::function<void()> body);
    bool waiting() const { return state == run_state::waiting; }
    bool busy() const { return state != run_state::idle; }
    // Lets a waiting program go on (keys are in the buffer); returns when it
    // has finished or waits again.
    void resume();
    // Ends a waiting program's run: its key wait reports the end of input.
    void abort();

private:
    enum class run_state { idle, running, waiting };
    sim::key_wait_result wait_for_keys(); // on the program thread
    void hand_over_and_wait();
    sim::pc& machine;
    std::thread worker;
    std::mutex lock;
    std::condition_variable changed;
    run_state state = run_state::idle;
    bool program_turn = false;
    bool aborting = false;
};

} // namespace pcsim
