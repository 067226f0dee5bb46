// Creation time of the catalog: local DOS time, TZ zone and the daylight
// rule (first Sunday of April 02:00 to last Sunday of October 02:00).
#include "catalog/clock.h"

#include "platform/runtime.h"

namespace {

const char default_zone[] = "PST8PDT";

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool leap_year(uint16_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

uint16_t days_in_month(uint16_t y, uint8_t m)
{
    static const uint8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return static_cast<uint16_t>(days[m - 1] + (m == 2 && leap_year(y) ? 1 : 0));
}

// Days from 1970-01-01 to the date.
uint32_t days_since_epoch(uint16_t y, uint8_t m, uint8_t d)
{
    uint32_t days = 0;
    for (uint16_t year = 1970; year < y; year++)
        days += leap_year(year) ? 366u : 365u;
    for (uint8_t month = 1; month < m; month++)
        days += days_in_month(y, month);
    return days + d - 1;
}

// Weekday of a date, 0 = Sunday (1970-01-01 was a Thursday).
uint8_t weekday(uint16_t y, uint8_t m, uint8_t d) { return static_cast<uint8_t>((days_since_epoch(y, m, d) + 4) % 7); }

uint8_t first_sunday(uint16_t y, uint8_t m) { return static_cast<uint8_t>(1 + (7 - weekday(y, m, 1)) % 7); }

uint8_t last_sunday(uint16_t y, uint8_t m)
{
    uint8_t last = static_cast<uint8_t>(days_in_month(y, m));
    return static_cast<uint8_t>(last - weekday(y, m, last));
}

// Minutes of the year's local clock, for comparing against the switch times.
uint32_t clock_minutes(uint8_t m, uint8_t d, uint8_t hour, uint8_t minute)
{
    return ((static_cast<uint32_t>(m) * 32 + d) * 24 + hour) * 60 + minute;
}

// The digits at *p as a number (the digits after the fifth leave it as it
// is, so that an overlong offset cannot overflow); *p moves past them all.
int32_t read_number(const char** p)
{
    int32_t value = 0;
    for (; is_digit(**p); (*p)++)
        if (value < 10000)
            value = value * 10 + (**p - '0');
    return value;
}

} // namespace

time_zone parse_time_zone(const char* tz)
{
    if (tz == nullptr)
        tz = default_zone;
    const char* p = tz;
    while (is_letter(*p))
        p++;
    int32_t sign = 1;
    if (*p == '+' || *p == '-')
        sign = *p++ == '-' ? -1 : 1;
    int32_t hours = read_number(&p), minutes = 0;
    if (*p == ':') {
        p++;
        minutes = read_number(&p);
    }
    time_zone zone;
    zone.west_seconds = sign * (hours * 3600 + minutes * 60);
    zone.daylight = is_letter(*p);
    return zone;
}

bool in_daylight_time(const dos_date* d, const dos_time* t)
{
    uint32_t now = clock_minutes(d->month, d->day, t->hour, t->minute);
    uint32_t start = clock_minutes(4, first_sunday(d->year, 4), 2, 0);
    uint32_t end = clock_minutes(10, last_sunday(d->year, 10), 2, 0);
    return now >= start && now < end;
}

uint32_t unix_time(const dos_date* d, const dos_time* t, const time_zone* zone)
{
    uint32_t local = days_since_epoch(d->year, d->month, d->day) * 86400u + static_cast<uint32_t>(t->hour) * 3600u +
                     t->minute * 60u + t->second;
    int32_t west = zone->west_seconds;
    if (zone->daylight && in_daylight_time(d, t))
        west -= 3600;
    return local + static_cast<uint32_t>(west);
}

uint32_t catalog_time_now()
{
    dos_date d;
    dos_time t;
    dos_get_date(&d);
    dos_get_time(&t);
    char tz[64];
    bool set = dos_getenv("TZ", tz, sizeof tz);
    time_zone zone = parse_time_zone(set ? tz : nullptr);
    return unix_time(&d, &t, &zone);
}
