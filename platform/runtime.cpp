// Runtime helpers shared by both targets.
#include "platform/runtime.h"

size_t rt_copy_text(char* dst, size_t size, const char* src)
{
    size_t n = 0;
    while (n + 1 < size && src[n] != '\0') {
        dst[n] = src[n];
        n++;
    }
    dst[n] = '\0';
    return n;
}
