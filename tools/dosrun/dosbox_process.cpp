// DOSBox or Node started, waited for and, when its time is up, killed: only
// the process group it was started in.
#include "tools/dosrun/dosbox_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace dosrun {

namespace {

volatile sig_atomic_t stop_requested = 0;

void on_signal(int) { stop_requested = 1; }

long now_ms()
{
    struct timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

[[noreturn]] void exec_child(const std::vector<std::string>& argv, const std::string& run_dir,
                             const std::string& log_path)
{
    setpgid(0, 0);
    int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_RDONLY);
    if (log < 0 || null < 0 || chdir(run_dir.c_str()) != 0)
        _exit(127);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("HOME", run_dir.c_str(), 1); // DOSBox keeps its own files under the home
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// The child's exit status (-1 when it did not exit by itself), or the end
// of its time.
run_end run_child(const std::vector<std::string>& argv, const std::string& run_dir, const std::string& log_path,
                  long timeout_ms, int* exit_status)
{
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    *exit_status = -1;
    pid_t pid = fork();
    if (pid < 0)
        return run_end::not_started;
    if (pid == 0)
        exec_child(argv, run_dir, log_path);
    setpgid(pid, pid); // also here, so that the group exists before any kill
    long deadline = now_ms() + timeout_ms;
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status))
                *exit_status = WEXITSTATUS(status);
            return *exit_status == 127 ? run_end::not_started : run_end::exited;
        }
        if (stop_requested || now_ms() >= deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return stop_requested ? run_end::interrupted : run_end::timed_out;
        }
        struct timespec pause {
            0, 5 * 1000 * 1000
        };
        nanosleep(&pause, nullptr);
    }
}

} // namespace

run_end run_dosbox(const std::string& conf_path, const std::string& run_dir, const std::string& log_path,
                   long timeout_ms)
{
    const char* dosbox = std::getenv("VELMORA_DOSBOX");
    if (dosbox == nullptr || *dosbox == '\0')
        dosbox = "dosbox";
    int status;
    return run_child({dosbox, "-conf", conf_path, "-noconsole"}, run_dir, log_path, timeout_ms, &status);
}

run_end run_dosbox_x(const std::string& runner, const std::vector<std::string>& args, const std::string& node_modules,
                     const std::string& run_dir, const std::string& log_path, long timeout_ms)
{
    const char* node = std::getenv("VELMORA_NODE");
    if (node == nullptr || *node == '\0')
        node = "node";
    setenv("NODE_PATH", node_modules.c_str(), 1);
    std::vector<std::string> argv = {node, runner};
    argv.insert(argv.end(), args.begin(), args.end());
    int status;
    run_end end = run_child(argv, run_dir, log_path, timeout_ms, &status);
    if (end != run_end::exited)
        return end;
    if (status == runner_engine_died)
        return run_end::engine_died;
    return status == 0 ? run_end::exited : run_end::not_started;
}

} // namespace dosrun
