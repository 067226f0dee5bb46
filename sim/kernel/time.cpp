// DOS date and time services (2Ah-2Dh) and the verify flag (2Eh, 54h). The
// date is the kernel's; the time of day is the BIOS tick count at 0040:006Ch
// (1573040 ticks a day, about 18.2065 a second), which the timer advances and
// which rolls over into the midnight flag at 0040:0070h.
#include <cstdio>
#include <ctime>

#include "platform/bios_data.h"
#include "sim/bios/devices.h"
#include "sim/kernel/internal.h"

namespace sim {

static bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

static int days_in_month(int y, int m)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

static bool valid_date(int y, int m, int d)
{
    return y >= 1980 && y <= 2099 && m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

static void next_day(dos_state& s)
{
    if (++s.day > days_in_month(s.year, s.month)) {
        s.day = 1;
        if (++s.month > 12) {
            s.month = 1;
            s.year++;
        }
    }
}

// 0 = Sunday; 1980-01-01 was a Tuesday.
static uint8_t weekday(const dos_state& s)
{
    long days = 0;
    for (int y = 1980; y < s.year; y++)
        days += leap(y) ? 366 : 365;
    for (int m = 1; m < s.month; m++)
        days += days_in_month(s.year, m);
    days += s.day - 1;
    return static_cast<uint8_t>((days + 2) % 7);
}

static void set_ticks(pc& p, uint32_t ticks)
{
    p.poke16({bda_tick_count, bda}, static_cast<uint16_t>(ticks & 0xFFFF));
    p.poke16({bda_tick_count + 2, bda}, static_cast<uint16_t>(ticks >> 16));
}

// Takes the midnight flag and any whole days in the tick count into the date;
// returns the ticks since midnight.
static uint32_t ticks_today(pc& p)
{
    if (p.peek8({bda_midnight, bda}) != 0) {
        p.poke8({bda_midnight, bda}, 0);
        next_day(p.dos);
    }
    uint32_t ticks = p.bios_ticks();
    if (ticks >= ticks_per_day) {
        for (uint32_t days = ticks / ticks_per_day; days > 0; days--)
            next_day(p.dos);
        ticks %= ticks_per_day;
        set_ticks(p, ticks);
    }
    return ticks;
}

// Hundredths of a second since midnight.
static uint32_t centiseconds_today(pc& p)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(ticks_today(p)) * 8640000 / ticks_per_day);
}

// Rounds up, so that the time read back is never before the time set.
static void set_time_of_day(pc& p, uint32_t centiseconds)
{
    set_ticks(p, static_cast<uint32_t>((static_cast<uint64_t>(centiseconds) * ticks_per_day + 8639999) / 8640000));
}

void dos_now_words(pc& p, uint16_t* date, uint16_t* time)
{
    uint32_t cs = centiseconds_today(p);
    uint32_t s = cs / 100;
    *date = static_cast<uint16_t>(((p.dos.year - 1980) << 9) | (p.dos.month << 5) | p.dos.day);
    *time = static_cast<uint16_t>(((s / 3600) << 11) | (((s / 60) % 60) << 5) | ((s % 60) / 2));
}

static void get_date(pc& p, regs& r) // 2Ah
{
    ticks_today(p);
    set_lo(&r.ax, weekday(p.dos));
    r.cx = p.dos.year;
    r.dx = make_word(p.dos.month, p.dos.day);
}

static void set_date(pc& p, regs& r) // 2Bh
{
    if (!valid_date(r.cx, reg_hi(r.dx), reg_lo(r.dx)))
        return set_lo(&r.ax, 0xFF);
    ticks_today(p);
    p.dos.year = r.cx;
    p.dos.month = reg_hi(r.dx);
    p.dos.day = reg_lo(r.dx);
    set_lo(&r.ax, 0);
}

static void get_time(pc& p, regs& r) // 2Ch
{
    uint32_t cs = centiseconds_today(p);
    uint32_t s = cs / 100;
    r.cx = make_word(static_cast<uint8_t>(s / 3600), static_cast<uint8_t>((s / 60) % 60));
    r.dx = make_word(static_cast<uint8_t>(s % 60), static_cast<uint8_t>(cs % 100));
}

static void set_time(pc& p, regs& r) // 2Dh
{
    uint8_t h = reg_hi(r.cx), m = reg_lo(r.cx), s = reg_hi(r.dx), c = reg_lo(r.dx);
    if (h > 23 || m > 59 || s > 59 || c > 99)
        return set_lo(&r.ax, 0xFF);
    ticks_today(p);
    set_time_of_day(p, ((h * 60u + m) * 60u + s) * 100u + c);
    set_lo(&r.ax, 0);
}

// The clock at start: the machine's, or the host's local time.
static void start_clock(pc& p)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!p.machine.clock || std::sscanf(p.machine.clock->c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6 ||
        !valid_date(y, mo, d)) {
        time_t now = std::time(nullptr);
        struct tm tm {};
        localtime_r(&now, &tm);
        y = tm.tm_year + 1900, mo = tm.tm_mon + 1, d = tm.tm_mday;
        h = tm.tm_hour, mi = tm.tm_min, s = tm.tm_sec;
        if (!valid_date(y, mo, d))
            y = 1980, mo = 1, d = 1;
    }
    p.dos.year = static_cast<uint16_t>(y);
    p.dos.month = static_cast<uint8_t>(mo);
    p.dos.day = static_cast<uint8_t>(d);
    p.poke8({bda_midnight, bda}, 0);
    set_time_of_day(p, ((h * 60u + mi) * 60u + s) * 100u);
}

void install_time_services(pc& p)
{
    start_clock(p);
    p.dos_service[0x2A] = [&p](regs& r) { get_date(p, r); };
    p.dos_service[0x2B] = [&p](regs& r) { set_date(p, r); };
    p.dos_service[0x2C] = [&p](regs& r) { get_time(p, r); };
    p.dos_service[0x2D] = [&p](regs& r) { set_time(p, r); };
    p.dos_service[0x2E] = [&p](regs& r) { p.dos.verify = reg_lo(r.ax) != 0; };
    p.dos_service[0x54] = [&p](regs& r) { set_lo(&r.ax, p.dos.verify ? 1 : 0); };
}

} // namespace sim
