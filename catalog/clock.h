// Time of catalog creation: the DOS clock's local time turned into seconds
// since 1970-01-01 00:00 UTC with the zone of the TZ environment setting.
#pragma once

#include <stdint.h>

#include "platform/dos.h"

// A zone as TZ gives it: NAME, hours west of UTC (optionally signed, with
// optional :MM), and an optional daylight-time NAME (EST5EDT, CET-1CEST).
struct time_zone {
    int32_t west_seconds; // seconds local standard time lies behind UTC
    bool daylight;        // a daylight-time name is present
};
// Parses a TZ text; null (unset) is PST8PDT. A text without an offset counts
// as 0 hours west.
time_zone parse_time_zone(const char* tz);

// True when local time lies in daylight time: from 02:00 on the first Sunday
// of April up to 02:00 on the last Sunday of October.
bool in_daylight_time(const dos_date* d, const dos_time* t);

// Seconds since 1970-01-01 00:00 UTC of the local date and time in zone.
uint32_t unix_time(const dos_date* d, const dos_time* t, const time_zone* zone);

// created_time of a new catalog: the DOS clock (services 2Ah, 2Ch) and TZ of
// the DOS environment.
uint32_t catalog_time_now();
