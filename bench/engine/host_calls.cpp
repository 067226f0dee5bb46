// The host's system calls of this thread, counted by the kernel's
// system-call tracepoint (needs the tracing file system and the right to
// count it, as root has; without them nothing is counted). While it counts,
// every system call costs more, so it counts only when asked to.
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "bench/engine/workload.h"

namespace bench {

static long tracepoint_id()
{
    const char* const places[] = {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                                  "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"};
    for (const char* place : places) {
        if (FILE* f = std::fopen(place, "r")) {
            long id = -1;
            if (std::fscanf(f, "%ld", &id) != 1)
                id = -1;
            std::fclose(f);
            if (id >= 0)
                return id;
        }
    }
    return -1;
}

static int counter()
{
    static int fd = [] {
        long id = tracepoint_id();
        if (id < 0)
            return -1;
        perf_event_attr a;
        std::memset(&a, 0, sizeof a);
        a.type = PERF_TYPE_TRACEPOINT;
        a.size = sizeof a;
        a.config = static_cast<uint64_t>(id);
        a.disabled = 1;
        return static_cast<int>(syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
    }();
    return fd;
}

bool host_calls_counted() { return counter() >= 0; }

void count_host_calls(bool on)
{
    if (counter() >= 0)
        ioctl(counter(), on ? PERF_EVENT_IOC_ENABLE : PERF_EVENT_IOC_DISABLE, 0);
}

uint64_t host_calls_now()
{
    uint64_t n = 0;
    if (counter() < 0 || read(counter(), &n, sizeof n) != sizeof n)
        return 0;
    return n;
}

} // namespace bench
