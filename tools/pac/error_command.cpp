// pac error N: the meaning of a number in every table that holds it: the
// engine's error codes, its fatal numbers, DOS error codes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/errors.h"
#include "tools/common/dos_error_names.h"
#include "tools/pac/subcommands.h"

namespace pac {

// Fatal numbers begin where the error codes end.
constexpr long first_fatal = 200;

int error_command(int argc, char** argv)
{
    if (argc != 2)
        return usage_error("error", "one number is needed");
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || errno != 0)
        return usage_error("error", std::string("not a number: ") + argv[1]);
    int lines = 0;
    if (n >= INT16_MIN && n <= INT16_MAX) {
        const char* text = engine_error_text(static_cast<int16_t>(n));
        if (std::strcmp(text, "unknown") != 0) {
            std::printf("%s %ld: %s\n", n >= first_fatal ? "fatal" : "engine", n, text);
            lines++;
        }
    }
    if (n > 0 && n < 256)
        if (const char* text = tools::dos_error_text(static_cast<int>(n))) {
            std::printf("dos %ld: %s\n", n, text);
            lines++;
        }
    if (lines == 0)
        std::printf("no table holds %ld\n", n);
    return lines > 0 ? 0 : 1;
}

} // namespace pac
