// Text output for the programs' dialogues, through DOS's standard output.
#include "platform/console.h"

#include "platform/dos.h"
#include "platform/runtime.h"

void put_text(const char* text)
{
    size_t n = strlen(text);
    while (n > 0) {
        uint16_t piece = n > 0x4000 ? 0x4000 : static_cast<uint16_t>(n);
        dos_write_stdout(text, piece);
        text += piece;
        n -= piece;
    }
}

void put_format(const char* format, ...)
{
    char line[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    put_text(line);
}

void fail_program(const char* text, const char* tail, uint8_t code)
{
    put_format("ERROR: %s%s\n", text ? text : "", tail ? tail : "");
    dos_exit(code);
}
