// The directory hash and the probe sequence of directory ids.
#include "catalog/directory.h"

uint16_t directory_hash(const char* path)
{
    uint32_t h = 0; // the signed 32-bit value, kept as its bit pattern
    for (const char* p = path; *p != '\0'; p++) {
        int32_t byte = static_cast<int8_t>(*p);
        h = (h << 1) + static_cast<uint32_t>(byte);
        if (h & 0x80000000u)
            h = (h & 0x7FFFFFFFu) + 1;
    }
    // Only 0x7FFFFFFF + 1 is left negative: its signed remainder is -32873.
    int32_t value = static_cast<int32_t>(h);
    int32_t rest = value == INT32_MIN ? -static_cast<int32_t>(2147483648u % directory_hash_modulus)
                                      : value % static_cast<int32_t>(directory_hash_modulus);
    return static_cast<uint16_t>(rest);
}

uint16_t next_directory_candidate(uint16_t id, uint16_t* retry_counter)
{
    if (id != 0)
        return static_cast<uint16_t>(static_cast<uint16_t>(id << 1) % directory_hash_modulus);
    (*retry_counter)++;
    return static_cast<uint16_t>(2 * *retry_counter + 1);
}
