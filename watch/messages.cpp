// The monitor's console messages: "$"-terminated texts through DOS service
// 09h, each on a line of its own.
#include "platform/dos.h"
#include "platform/runtime.h"
#include "watch/monitor.h"

// CR LF, the text, then tail (at most 128 characters of it), CR LF.
static void print_line_with(const char* text, const char* tail)
{
    char line[256];
    size_t n = 0;
    line[n++] = '\r';
    line[n++] = '\n';
    for (size_t i = 0; text[i] != '\0' && n < 120; i++)
        line[n++] = text[i];
    for (size_t i = 0; tail[i] != '\0' && i < 128; i++)
        line[n++] = tail[i];
    line[n++] = '\r';
    line[n++] = '\n';
    line[n] = '$';
    dos_print_dollar(line); // 09h
}

void print_message(const char* text) { print_line_with(text, ""); }

void print_message_path(const char* text, const char* path) { print_line_with(text, path); }
