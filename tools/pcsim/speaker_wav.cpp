// The speaker timeline as a WAV file: virtual time (delay steps) becomes
// seconds at the PC's tick rate; each sound is a square wave of its count.
#include "tools/pcsim/speaker_wav.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

#include "sim/bios/devices.h"

namespace pcsim {

static double seconds_of(uint64_t steps)
{
    return static_cast<double>(steps) / sim::steps_per_tick / sim::ticks_per_second;
}

static void put_le(std::string& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool write_speaker_wav(const sim::pc& p, const std::string& path)
{
    const double margin = 0.1;
    double first = 0, last = 0;
    if (!p.speaker.empty()) {
        first = seconds_of(p.speaker.front().from_time) - margin;
        const auto& end = p.speaker.back();
        last = seconds_of(end.sounding ? end.from_time : end.to_time) + margin;
    }
    size_t samples = p.speaker.empty() ? 0 : static_cast<size_t>((last - first) * wav_sample_rate);
    std::vector<uint8_t> wave(samples, 128);
    for (const auto& s : p.speaker) {
        double hz = sim::sound_hz(s);
        size_t from = static_cast<size_t>((seconds_of(s.from_time) - first) * wav_sample_rate);
        size_t to = s.sounding ? from : static_cast<size_t>((seconds_of(s.to_time) - first) * wav_sample_rate);
        for (size_t i = from; i < to && i < samples; i++) {
            double phase = std::fmod(static_cast<double>(i - from) * hz / wav_sample_rate, 1.0);
            wave[i] = phase < 0.5 ? 192 : 64;
        }
    }
    std::string out = "RIFF";
    put_le(out, static_cast<uint32_t>(36 + samples), 4);
    out += "WAVEfmt ";
    put_le(out, 16, 4);
    put_le(out, 1, 2); // PCM
    put_le(out, 1, 2); // mono
    put_le(out, wav_sample_rate, 4);
    put_le(out, wav_sample_rate, 4); // bytes a second
    put_le(out, 1, 2);               // block align
    put_le(out, 8, 2);               // bits a sample
    out += "data";
    put_le(out, static_cast<uint32_t>(samples), 4);
    out.append(reinterpret_cast<const char*>(wave.data()), wave.size());
    std::ofstream f(path, std::ios::binary);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

} // namespace pcsim
