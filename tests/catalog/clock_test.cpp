// Creation time: local DOS time and the TZ zone to seconds since 1970 UTC.
#include <gtest/gtest.h>

#include "catalog/clock.h"

namespace {

TEST(created_time, zones_and_daylight_time)
{
    struct {
        const char* tz; // null: TZ not set
        uint16_t year;
        uint8_t month, day, hour, minute, second;
        uint32_t seconds;
    } cases[] = {
        {nullptr, 1993, 7, 1, 12, 0, 0, 741553200}, // PST8PDT in summer: 7 hours west
        {nullptr, 1980, 1, 1, 0, 0, 0, 315561600},  // PST in winter: 8 hours west
        {"EST5EDT", 1994, 1, 15, 8, 30, 0, 758640600},
        {"EST5EDT", 1994, 4, 3, 1, 59, 0, 765356340},   // first Sunday of April, before 02:00
        {"EST5EDT", 1994, 4, 3, 2, 0, 0, 765352800},    // from 02:00 daylight time
        {"EST5EDT", 1994, 10, 30, 1, 59, 0, 783496740}, // last Sunday of October, before 02:00
        {"EST5EDT", 1994, 10, 30, 2, 0, 0, 783500400},  // from 02:00 standard time again
        {"EST5", 1995, 6, 1, 12, 0, 0, 802026000},      // no daylight name: no daylight time
        {"GMT0", 1995, 6, 1, 12, 0, 0, 802008000},
        {"CET-1CEST", 1995, 6, 1, 12, 0, 0, 802000800}, // east of UTC, in daylight time
        {"IST-5:30", 1996, 1, 1, 0, 0, 0, 820434600},
        {"PST8PDT", 2000, 2, 29, 23, 59, 59, 951897599}, // leap day
    };
    for (const auto& c : cases) {
        dos_date d{c.year, c.month, c.day, 0};
        dos_time t{c.hour, c.minute, c.second, 0};
        time_zone zone = parse_time_zone(c.tz);
        EXPECT_EQ(unix_time(&d, &t, &zone), c.seconds)
            << (c.tz ? c.tz : "(unset)") << " " << c.year << "-" << int(c.month) << "-" << int(c.day);
    }
}

// An offset with more digits than any zone has keeps its first five digits
// instead of overflowing while it is read.
TEST(created_time, overlong_offsets_stay_in_range)
{
    struct {
        const char* tz;
        int32_t west_seconds;
    } cases[] = {
        {"EST99999999999EDT", 99999 * 3600},
        {"XYZ-123456789012", -12345 * 3600},
        {"IST5:999999999999", 5 * 3600 + 99999 * 60},
    };
    for (const auto& c : cases) {
        time_zone zone = parse_time_zone(c.tz);
        EXPECT_EQ(zone.west_seconds, c.west_seconds) << c.tz;
    }
    EXPECT_TRUE(parse_time_zone("EST99999999999EDT").daylight);
}

} // namespace
