// Renders the simulated PC's speaker timeline to a WAV file a person can
// listen to: 8-bit mono square waves at 22050 samples a second.
#pragma once

#include <string>

#include "sim/machine/pc.h"

namespace pcsim {

constexpr int wav_sample_rate = 22050;

// Writes the sounds of p (from a tenth of a second before the first to a
// tenth after the last) to path; false when the file cannot be written.
bool write_speaker_wav(const sim::pc& p, const std::string& path);

} // namespace pcsim
