// The 64-bit division helpers g++ calls for uint64_t and int64_t / and %
// (the host's libgcc is no 16-bit code): shift and subtract.
#include <stdint.h>

extern "C" {

static uint64_t divide(uint64_t n, uint64_t d, uint64_t* rest)
{
    if (d == 0) { // as the hardware would: a division by zero faults
        asm volatile("int $0" ::: "memory");
        *rest = 0;
        return 0;
    }
    uint64_t q = 0, r = 0;
    for (int i = 63; i >= 0; i--) {
        r = (r << 1) | ((n >> i) & 1);
        if (r >= d) {
            r -= d;
            q |= static_cast<uint64_t>(1) << i;
        }
    }
    *rest = r;
    return q;
}

uint64_t __udivdi3(uint64_t n, uint64_t d)
{
    uint64_t r;
    return divide(n, d, &r);
}

uint64_t __umoddi3(uint64_t n, uint64_t d)
{
    uint64_t r;
    divide(n, d, &r);
    return r;
}

static uint64_t magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

int64_t __divdi3(int64_t n, int64_t d)
{
    uint64_t r;
    uint64_t q = divide(magnitude(n), magnitude(d), &r);
    return (n < 0) != (d < 0) ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
}

int64_t __moddi3(int64_t n, int64_t d)
{
    uint64_t r;
    divide(magnitude(n), magnitude(d), &r);
    return n < 0 ? -static_cast<int64_t>(r) : static_cast<int64_t>(r);
}

} // extern "C"
