// The pass filters of the hooks, by handler.
#include "platform/pass_filter.h"

namespace {

constexpr int max_filtered = 4;

struct filtered_handler {
    interrupt_handler h;
    pass_filter* f;
};

filtered_handler filtered[max_filtered];

} // namespace

void set_pass_filter(interrupt_handler h, pass_filter* f)
{
    for (filtered_handler& e : filtered)
        if (e.h == h || e.h == 0) {
            e.h = h;
            e.f = f;
            return;
        }
}

pass_filter* pass_filter_of(interrupt_handler h)
{
    for (const filtered_handler& e : filtered)
        if (e.h == h)
            return e.f;
    return 0;
}
