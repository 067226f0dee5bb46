// The meanings of DOS error codes (the codes of carry-set returns of
// interrupt 21h), for tools that show such codes to people.
#pragma once

namespace tools {

// The meaning of DOS error code n, or null when DOS has no such code.
const char* dos_error_text(int n);

} // namespace tools
