// The timer hook and the idle-time scheduler driven by ticks: the window
// example, the day selectors, a full buffer, a key pressed while typing,
// midnight and the clock after a DOS date or time change.
#include <cstdio>

#include "tests/watch/watch_fixture.h"

namespace {

using watchtest::schedule_config;
using watchtest::watch_fixture;

struct scheduler : watch_fixture {
    schedule_config window()
    {
        schedule_config c;
        c.interval = 10;
        return c;
    }

    void set_clock(int y, int mo, int d, int h, int mi)
    {
        dos_date dd{static_cast<uint16_t>(y), static_cast<uint8_t>(mo), static_cast<uint8_t>(d), 0};
        dos_time t{static_cast<uint8_t>(h), static_cast<uint8_t>(mi), 0, 0};
        ASSERT_TRUE(dos_set_date(&dd));
        ASSERT_TRUE(dos_set_time(&t));
    }

    // Ticks until the keyboard buffer holds something, at most limit; the ticks used.
    int ticks_until_typed(int limit)
    {
        for (int i = 1; i <= limit; i++) {
            ticks(1);
            if (f.pc().key_waiting())
                return i;
        }
        return -1;
    }

    void drain()
    {
        while (f.pc().key_waiting())
            f.pc().pop_key();
        ticks(1);
    }

    int16_t minute() { return sched_word(offsetof(schedule_block, minute_of_day)); }
};

// The first processed tick takes a five-second step (the calibration's ticks
// were counted) and finds the keyboard tail new; from then on 181 steps of
// 91 ticks give 905 idle seconds.
constexpr int idle_905 = 1 + 181 * 91;

TEST_F(scheduler, the_window_example_types_once_per_slot_and_stops_after_the_window)
{
    set_clock(1995, 6, 14, 17, 50);
    install(window());
    EXPECT_EQ(ticks_until_typed(idle_905), idle_905);
    EXPECT_EQ(minute(), 1085);
    EXPECT_EQ(keyboard(), "z");
    ticks(55);
    EXPECT_EQ(keyboard(), "zem2tape /a /q") << "one character every fourth tick";
    ticks(1);
    EXPECT_EQ(keyboard(), "zem2tape /a /q\r");
    EXPECT_EQ(f.pc().peek8({0x1F, 0x40}), 0x30) << "scan code 30h";
    ticks(8);
    EXPECT_EQ(sched_word(offsetof(schedule_block, slot_start)), 1090);
    EXPECT_EQ(sched_word(offsetof(schedule_block, slot_end)), 1100);
    drain();

    EXPECT_GT(ticks_until_typed(idle_905 + 91), 0) << "the slot 1090-1100";
    EXPECT_EQ(minute(), 1100);
    ticks(70);
    EXPECT_EQ(keyboard(), "zem2tape /a /q\r");
    drain();
    EXPECT_EQ(ticks_until_typed(3 * idle_905), -1) << "nothing after 1110";
    EXPECT_EQ(sched_word(offsetof(schedule_block, done_today)), 1);
}

TEST_F(scheduler, a_key_pressed_while_typing_lands_between_and_a_full_buffer_waits)
{
    set_clock(1995, 6, 14, 17, 50);
    install(window());
    ASSERT_GT(ticks_until_typed(idle_905), 0);
    ticks(8);
    ASSERT_EQ(keyboard(), "zem");
    f.pc().push_key('k', 0x25);
    ticks(60);
    EXPECT_EQ(keyboard(), "zemk2tape /a /q") << "15 keys fill the buffer: Enter waits";
    f.pc().pop_key();
    ticks(4);
    EXPECT_EQ(keyboard(), "emk2tape /a /q\r");
}

struct day_case {
    uint8_t days;
    int day; // of June 1995: the 14th is a Wednesday, the 15th a Thursday, the 16th a Friday
    bool types;
};

struct day_selector : scheduler, ::testing::WithParamInterface<day_case> {};

TEST_P(day_selector, types_only_on_the_selected_days)
{
    const day_case& c = GetParam();
    set_clock(1995, 6, c.day, 17, 50);
    schedule_config cfg = window();
    cfg.days = c.days;
    install(cfg);
    EXPECT_EQ(ticks_until_typed(idle_905 + 1) > 0, c.types);
}

INSTANTIATE_TEST_SUITE_P(days, day_selector,
                         ::testing::Values(day_case{0x03, 14, true}, day_case{0x03, 15, false},
                                           day_case{0x82, 16, true}, day_case{0x82, 14, false},
                                           day_case{0x88, 14, true}, day_case{0x09, 14, false}),
                         [](const ::testing::TestParamInfo<day_case>& i) {
                             char name[32];
                             std::snprintf(name, sizeof name, "days_%02X_on_the_%d", i.param.days, i.param.day);
                             return std::string(name);
                         });

TEST_F(scheduler, with_no_slot_length_nothing_is_typed_even_after_off_and_on)
{
    schedule_config c; // interval 0: the installer's default
    c.idle = 0;
    set_clock(1995, 6, 14, 17, 59);
    install(c);
    run("/off");
    set_clock(1995, 6, 14, 18, 0);
    run("/on");
    EXPECT_EQ(minute(), 1080);
    EXPECT_EQ(ticks_until_typed(12 * 91), -1);
}

// Idle since the morning: ten hours without a DOS call or a key are still
// idle when the window opens at 18:00.
TEST_F(scheduler, a_workstation_idle_all_day_types_when_the_window_opens)
{
    set_clock(1995, 6, 14, 8, 0);
    install(window());
    EXPECT_GT(ticks_until_typed(1 + 610 * 12 * 91), 0);
    EXPECT_EQ(minute(), 1080);
    EXPECT_EQ(keyboard(), "z");
}

// A command without its NUL is typed on to the end of the configuration
// record and no further. (The installation refuses such a record, so the
// resident copy's record is changed after it.)
TEST_F(scheduler, a_command_without_an_end_stops_at_the_end_of_the_record)
{
    set_clock(1995, 6, 14, 17, 50);
    install(window());
    far_ptr record = ctl_far(offsetof(ctl_block, asdb_record));
    for (uint16_t i = 27; i < 272; i++)
        f.pc().poke8(far_add(record, i), 'a');
    f.pc().poke8(ctl_far(offsetof(ctl_block, touch_map)), 'b'); // what follows the record in memory
    ASSERT_GT(ticks_until_typed(idle_905), 0);
    std::string typed;
    for (int i = 0; i < 2000; i++) {
        while (f.pc().key_waiting())
            typed.push_back(static_cast<char>(f.pc().pop_key() & 0xFF));
        ticks(1);
    }
    EXPECT_EQ(typed, std::string(272 - 27, 'a'));
}

TEST_F(scheduler, midnight_and_a_dos_clock_change)
{
    set_clock(1995, 6, 17, 23, 59); // a Saturday
    install(window());
    ticks(1 + 12 * 91);
    EXPECT_EQ(minute(), 0);
    EXPECT_EQ(f.pc().peek8(far_add(ctl_far(offsetof(ctl_block, schedule)), 14)), 0) << "Saturday to Sunday";
    EXPECT_EQ(sched_word(offsetof(schedule_block, slot_start)), 1080);
    EXPECT_EQ(sched_word(offsetof(schedule_block, done_today)), 0);
    f.pc().poke16(far_add(ctl_far(offsetof(ctl_block, schedule)), 10), 1);
    set_clock(1995, 6, 14, 10, 0);
    EXPECT_EQ(minute(), 600);
    EXPECT_EQ(f.pc().peek8(far_add(ctl_far(offsetof(ctl_block, schedule)), 14)), 3);
    EXPECT_EQ(sched_word(offsetof(schedule_block, done_today)), 0);
}

} // namespace
