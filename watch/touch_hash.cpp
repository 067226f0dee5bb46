// The touch bitmap's hash: which four of its 32768 bits stand for a path.
// Apart from the rest of touch recording, so that host tools reading the
// touch file link it alone.
#include "watch/touch_hash.h"

const uint16_t touch_moduli[touch_modulus_count] = {31963, 31973, 31981, 31991};

uint32_t path_hash_value(const char* p)
{
    uint32_t h = 0;
    for (int8_t c; (c = static_cast<int8_t>(*p)) != 0; p++) {
        h = (h << 1) + static_cast<uint32_t>(static_cast<int32_t>(c));
        if (h & 0x80000000u)
            h = (h & 0x7FFFFFFFu) + 1;
    }
    return h;
}

uint16_t path_hash(const char* p, uint16_t m) { return static_cast<uint16_t>(path_hash_value(p) % m); }
