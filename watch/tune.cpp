// The tune played for a phantom outside the 80-column text modes: notes on
// timer channel 2 and the speaker gate, timed by a busy loop calibrated
// against the timer ticks at installation.
#include "platform/runtime.h"
#include "watch/monitor.h"

// Frequencies (Hz; -2 a rest, -1 the end) and durations (units).
static const int16_t note_frequency[11] = {262, 294, 349, -2, 262, 294, 262, 330, 294, -2, -1};
static const int16_t note_duration[11] = {25, 12, 12, 12, 12, 6, 25, 25, 12, 12, -1};

constexpr uint32_t tone_clock = 1331000;     // divisor numerator of the notes
constexpr uint32_t calibration_blocks = 200; // delay blocks timed at installation
constexpr uint32_t tone_unit_ticks = 98304;  // tone_loops = this / ticks elapsed

void delay_loop(uint32_t iterations)
{
    for (uint32_t i = 0; i < iterations; i++)
        delay_step();
}

static void tone(int16_t f, int16_t d)
{
    uint16_t divisor = static_cast<uint16_t>(tone_clock / static_cast<uint16_t>(f));
    port_out(0x43, 0xB6); // channel 2, low byte then high byte, square wave
    port_out(0x42, static_cast<uint8_t>(divisor & 0xFF));
    port_out(0x42, static_cast<uint8_t>(divisor >> 8));
    uint8_t kept = port_in(0x61);
    port_out(0x61, static_cast<uint8_t>(kept | 0x03)); // gate and speaker on
    delay_loop(static_cast<uint32_t>(static_cast<uint16_t>(d)) * res.tone_loops);
    port_out(0x61, kept);
}

void play_tune()
{
    for (int i = 0; i < 11; i++) {
        int16_t f = note_frequency[i];
        if (f == -1)
            return;
        if (f == -2)
            delay_loop(static_cast<uint32_t>(note_duration[i]) * delay_block);
        else
            tone(f, note_duration[i]);
    }
}

// One elapsed tick would give 98304, beyond 16 bits: the count is clamped
// to the largest that fits.
void calibrate_tone()
{
    uint16_t start = res.tick_count;
    delay_loop(calibration_blocks * delay_block);
    uint16_t t = static_cast<uint16_t>(res.tick_count - start);
    if (t == 0)
        t = 20;
    uint32_t loops = tone_unit_ticks / t;
    res.tone_loops = loops > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(loops);
}
