// The test of an archive ID typed by the user.
#include "install/installer.h"

#include "platform/runtime.h"

// Letters, digits and eleven marks; nothing of 128 or above, no white space.
static bool archive_id_char(uint8_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && strchr("!#$%-.@_{}~", c) != 0;
}

int16_t validate_archive_id(const char* text)
{
    int16_t n = 0;
    for (const uint8_t* c = reinterpret_cast<const uint8_t*>(text); *c; c++) {
        if (n == 12 || !archive_id_char(*c))
            return 0;
        n++;
    }
    return n;
}
