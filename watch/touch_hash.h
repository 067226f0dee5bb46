// The touch bitmap's hash (touch_hash.cpp): a path's bit for each of the
// four moduli, in this order.
#pragma once

#include <stdint.h>

constexpr int touch_modulus_count = 4;
extern const uint16_t touch_moduli[touch_modulus_count];

// A value below m for the NUL-terminated path p.
uint16_t path_hash(const char* p, uint16_t m);
