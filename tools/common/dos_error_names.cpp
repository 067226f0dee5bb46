// The DOS error codes people meet through the tools, with their meanings.
#include "tools/common/dos_error_names.h"

namespace tools {

struct dos_error_name {
    int code;
    const char* text;
};

static const dos_error_name names[] = {
    {1, "invalid function number"},
    {2, "file not found"},
    {3, "path not found"},
    {4, "too many open files"},
    {5, "access denied"},
    {6, "invalid handle"},
    {7, "memory control blocks destroyed"},
    {8, "insufficient memory"},
    {9, "invalid memory block address"},
    {10, "invalid environment"},
    {11, "invalid format"},
    {12, "invalid access code"},
    {13, "invalid data"},
    {15, "invalid drive"},
    {16, "attempt to remove the current directory"},
    {17, "not the same device"},
    {18, "no more files"},
    {19, "disk write-protected"},
    {20, "unknown unit"},
    {21, "drive not ready"},
    {22, "unknown command"},
    {23, "data error (CRC)"},
    {24, "bad request structure length"},
    {25, "seek error"},
    {26, "unknown media type"},
    {27, "sector not found"},
    {28, "printer out of paper"},
    {29, "write fault"},
    {30, "read fault"},
    {31, "general failure"},
    {32, "sharing violation"},
    {33, "lock violation"},
    {34, "invalid disk change"},
    {35, "FCB unavailable"},
    {36, "sharing buffer overflow"},
    {39, "disk full"},
    {50, "network request not supported"},
    {80, "file exists"},
    {82, "cannot make directory entry"},
    {83, "fail on critical error"},
};

const char* dos_error_text(int n)
{
    for (const dos_error_name& e : names)
        if (e.code == n)
            return e.text;
    return nullptr;
}

} // namespace tools
