// Code page 437 as UTF-8: how a text screen's characters are shown on the host.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// The UTF-8 text of a character of code page 437 (the control range as its glyphs).
std::string cp437_utf8(uint8_t c);

} // namespace sim
