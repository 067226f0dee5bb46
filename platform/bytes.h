// Byte-order helpers for every stored and in-memory layout: little-endian
// words of headers, nodes, records and DOS structures, most-significant-byte-
// first positions inside keys. Code only in inline functions; links nothing.
#pragma once

#include <stdint.h>

// Both targets store words least significant byte first, so a little-endian
// word is read by one load (the compiler does not always merge the loads of
// its bytes).
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a little-endian target");

inline uint16_t get_u16le(const uint8_t* p)
{
    uint16_t v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

inline int16_t get_i16le(const uint8_t* p) { return static_cast<int16_t>(get_u16le(p)); }

inline uint32_t get_u32le(const uint8_t* p)
{
    uint32_t v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

inline uint32_t get_u32be(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void put_u16le(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void put_u16be(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v & 0xFF);
}

inline void put_u32le(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

inline void put_u32be(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>((v >> (8 * (3 - i))) & 0xFF);
}
