// DOSBox started, waited for and, when its time is up, killed: only the
// process group it was started in.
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

[[noreturn]] void exec_dosbox(const std::string& conf_path, const std::string& run_dir, const std::string& log_path)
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
    const char* dosbox = std::getenv("VELMORA_DOSBOX");
    if (dosbox == nullptr || *dosbox == '\0')
        dosbox = "dosbox";
    execlp(dosbox, dosbox, "-conf", conf_path.c_str(), "-noconsole", static_cast<char*>(nullptr));
    _exit(127);
}

} // namespace

run_end run_dosbox(const std::string& conf_path, const std::string& run_dir, const std::string& log_path,
                   long timeout_ms)
{
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return run_end::not_started;
    if (pid == 0)
        exec_dosbox(conf_path, run_dir, log_path);
    setpgid(pid, pid); // also here, so that the group exists before any kill
    long deadline = now_ms() + timeout_ms;
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 127 ? run_end::not_started : run_end::exited;
        if (stop_requested || now_ms() >= deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return stop_requested ? run_end::interrupted : run_end::timed_out;
        }
        struct timespec pause {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

} // namespace dosrun
