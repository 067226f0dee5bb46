// The monitor's console messages: "$"-terminated texts through DOS service
// 09h, each on a line of its own.
#include "platform/dos.h"
#include "platform/runtime.h"
#include "watch/monitor.h"

// CR LF, the text, then tail (at most 128 characters of it), CR LF.
static void print_line_with(const char* text, const char* tail)
{
    char line[256];
    char* o = line;
    *o++ = '\r';
    *o++ = '\n';
    for (const char* t = text; *t != '\0' && o < line + 120; t++)
        *o++ = *t;
    for (const char* t = tail; *t != '\0' && t < tail + 128; t++)
        *o++ = *t;
    *o++ = '\r';
    *o++ = '\n';
    *o = '$';
    dos_print_dollar(line); // 09h
}

void print_message(const char* text) { print_line_with(text, ""); }

void print_message_path(const char* text, const char* path) { print_line_with(text, path); }
