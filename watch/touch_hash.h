// The touch bitmap's hash (touch_hash.cpp): a path's bit for each of the
// four moduli, in this order.
#pragma once

#include <stdint.h>

constexpr int touch_modulus_count = 4;
extern const uint16_t touch_moduli[touch_modulus_count];

// The hash of the NUL-terminated path p before it is taken modulo a
// modulus: below 2^31, the same for every modulus.
uint32_t path_hash_value(const char* p);
// A value below m for the NUL-terminated path p: path_hash_value(p) % m.
uint16_t path_hash(const char* p, uint16_t m);
