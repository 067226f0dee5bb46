// The program thread of a simulated PC and the hand-over between it and
// the script.
#include "tools/pcsim/runner.h"

namespace pcsim {

program_runner::program_runner(sim::pc& p) : machine(p)
{
    machine.on_key_wait = [this]() { return wait_for_keys(); };
}

program_runner::~program_runner()
{
    if (waiting())
        abort();
    if (worker.joinable())
        worker.join();
}

// Called on the script side: gives the turn to the program and waits until
// the program hands it back (it waits for a key or has finished).
void program_runner::hand_over_and_wait()
{
    std::unique_lock<std::mutex> g(lock);
    program_turn = true;
    changed.notify_all();
    changed.wait(g, [this] { return !program_turn; });
}

void program_runner::start(std::function<void()> body)
{
    if (worker.joinable())
        worker.join();
    {
        std::lock_guard<std::mutex> g(lock);
        state = run_state::running;
        program_turn = false;
        aborting = false;
    }
    worker = std::thread([this, body]() {
        {
            std::unique_lock<std::mutex> g(lock);
            changed.wait(g, [this] { return program_turn; });
        }
        body();
        std::lock_guard<std::mutex> g(lock);
        state = run_state::idle;
        program_turn = false;
        changed.notify_all();
    });
    hand_over_and_wait();
    if (state == run_state::idle)
        worker.join();
}

void program_runner::resume()
{
    if (!waiting())
        return;
    hand_over_and_wait();
    if (state == run_state::idle && worker.joinable())
        worker.join();
}

void program_runner::abort()
{
    if (!waiting())
        return;
    aborting = true;
    resume();
}

sim::key_wait_result program_runner::wait_for_keys()
{
    if (state != run_state::running) // not on the program thread (a hook called from the script side)
        return sim::key_wait_result::end_of_input;
    std::unique_lock<std::mutex> g(lock);
    state = run_state::waiting;
    program_turn = false;
    changed.notify_all();
    changed.wait(g, [this] { return program_turn; });
    state = run_state::running;
    return aborting ? sim::key_wait_result::end_of_input : sim::key_wait_result::keys_ready;
}

} // namespace pcsim
