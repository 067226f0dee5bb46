// The full path of a name as the DOS hook examines it: drive letter, colon,
// a path from the root with "\" separators, upper case, ".." resolved.
// Pointers rather than indexes, and one pass for the copy and one for the
// walk: this runs for every open the hook examines.
#include "platform/dos.h"
#include "platform/runtime.h"
#include "watch/monitor.h"

constexpr size_t source_limit = 128;                  // characters of the source used
constexpr size_t target_limit = path_buffer_size - 1; // characters the target holds

// Copies the NUL-terminated text from to the target at t, up to end (the
// target's limit); returns the end of the copy, or 0 when it does not fit.
static char* copy_text(char* t, const char* from, const char* stop, const char* end)
{
    for (; from != stop && *from != '\0'; from++) {
        if (t == end)
            return 0;
        *t++ = *from;
    }
    return t;
}

// "\", the current directory of the target's drive, "\" at t: the end, or
// 0 for an invalid drive or when it does not fit.
static char* put_current_directory(char* target, char* t)
{
    *t++ = '\\';
    char cwd[64] = "";
    int16_t err = dos_get_cwd(static_cast<uint8_t>(target[0] - 0x40), cwd); // 47h
    if (err == dos_err_invalid_drive)
        return 0;
    if (err)
        cwd[0] = '\0';
    char* end = target + target_limit;
    t = copy_text(t, cwd, 0, end);
    if (t != 0 && t[-1] != '\\') {
        if (t == end)
            return 0;
        *t++ = '\\';
    }
    return t;
}

// Removes the component before the ".." at dots: keeps the target up to the
// separator before it and appends what follows "..\". Returns the separator.
static char* drop_parent(char* target, char* dots)
{
    char* j = dots - target >= 2 ? dots - 2 : target;
    while (j != target && *j != '\\' && *j != '/' && *j != ':')
        j--;
    if (dots[2] == '\0')
        j[1] = '\0';
    else
        memmove(j + 1, dots + 3, strlen(dots + 3) + 1);
    return j;
}

// Resolves ".." and upper-cases from p on (everything before p is done
// already); false for a wildcard name.
static bool walk_target(char* target, char* p)
{
    for (char c; (c = *p) != '\0';) {
        if (c == '*' || c == '?')
            return false;
        if (c == '.' && p[1] == '.') {
            p = drop_parent(target, p);
            continue;
        }
        if (static_cast<uint8_t>(c - 'a') <= 'z' - 'a')
            *p = static_cast<char>(c - 'a' + 'A');
        else if (c == '/')
            *p = '\\';
        p++;
    }
    return true;
}

// What the walk does to one character that is not part of a "..": the
// upper-case letter, "\" for "/", 0 for a wildcard. Characters above "?"
// other than a-z stay as they are: most of a path.
static char walked(char c)
{
    if (static_cast<uint8_t>(c) > '?')
        return static_cast<uint8_t>(c - 'a') <= 'z' - 'a' ? static_cast<char>(c - 'a' + 'A') : c;
    if (c == '*' || c == '?')
        return 0;
    return c == '/' ? '\\' : c;
}

// From a ".." at p on: the rest of the source copied as it stands, then
// walked as a whole from p, since the component a ".." removes lies before it.
static int walk_rest(char* target, char* p, char* t, const char* s, const char* stop)
{
    if ((t = copy_text(t, s, stop, target + target_limit)) == 0)
        return 1;
    *t = '\0';
    return walk_target(target, p) ? 0 : 1;
}

// The raw target up to t (drive, colon, perhaps the current directory) is
// walked, then the source from s is copied and walked in one pass, up to
// its NUL or stop; at the first ".." walk_rest takes over.
static int copy_and_walk(char* target, char* t, const char* s, const char* stop)
{
    for (char* p = target; p != t; p++) {
        if (p[0] == '.' && p + 1 != t && p[1] == '.')
            return walk_rest(target, p, t, s, stop);
        if ((*p = walked(*p)) == 0)
            return 1;
    }
    // One limit for the loop: the source's end or the target's room,
    // whichever comes first; running out of room with more to copy is a
    // name too long.
    char* end = target + target_limit;
    const char* lim = end - t < stop - s ? s + (end - t) : stop;
    for (char c; s != lim && (c = *s) != '\0'; s++, t++) {
        if (static_cast<uint8_t>(c) <= '?') {
            if (c == '.' && s + 1 != stop && s[1] == '.')
                return walk_rest(target, t, t, s, stop);
            if (c == '*' || c == '?')
                return 1;
            if (c == '/')
                c = '\\';
        } else if (static_cast<uint8_t>(c - 'a') <= 'z' - 'a') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        *t = c;
    }
    if (s == lim && lim != stop && *s != '\0')
        return 1;
    *t = '\0';
    return 0;
}

int normalize_path(const char* source, char* target)
{
    const char* s = source;
    char* t = target;
    if (s[0] != '\0' && s[1] == ':') {
        char d = s[0]; // its drive number is asked for below
        *t++ = static_cast<uint8_t>(d - 'a') <= 'z' - 'a' ? static_cast<char>(d - 'a' + 'A') : d;
        s += 2;
    } else {
        *t++ = static_cast<char>('A' + dos_current_drive()); // 19h
    }
    *t++ = ':';
    if (*s != '\\' && *s != '/' && (t = put_current_directory(target, t)) == 0)
        return 1;
    return copy_and_walk(target, t, s, source + source_limit);
}
