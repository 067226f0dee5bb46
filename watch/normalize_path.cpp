// The full path of a name as the DOS hook examines it: drive letter, colon,
// a path from the root with "\" separators, upper case, ".." resolved.
#include "platform/dos.h"
#include "platform/runtime.h"
#include "watch/monitor.h"

constexpr size_t source_limit = 128;         // characters of the source used
constexpr size_t target_limit = path_buffer_size - 1; // characters the target holds

// Copies source[from .. source_limit) to target at *at; false when it does not fit.
static bool copy_rest(const char* source, size_t from, char* target, size_t* at)
{
    for (size_t i = from; i < source_limit && source[i] != '\0'; i++) {
        if (*at >= target_limit)
            return false;
        target[(*at)++] = source[i];
    }
    return true;
}

// "\", the current directory of the target's drive, "\": false for an
// invalid drive or when it does not fit.
static bool put_current_directory(char* target, size_t* at)
{
    target[(*at)++] = '\\';
    char cwd[64] = "";
    int16_t err = dos_get_cwd(static_cast<uint8_t>(target[0] - 0x40), cwd); // 47h
    if (err == dos_err_invalid_drive)
        return false;
    if (err)
        cwd[0] = '\0';
    for (size_t i = 0; cwd[i] != '\0'; i++) {
        if (*at >= target_limit)
            return false;
        target[(*at)++] = cwd[i];
    }
    if (target[*at - 1] != '\\') {
        if (*at >= target_limit)
            return false;
        target[(*at)++] = '\\';
    }
    return true;
}

// Removes the component before the ".." at dots: keeps the target up to the
// separator before it and appends what follows "..\". Returns the separator's index.
static size_t drop_parent(char* target, size_t dots)
{
    size_t j = dots >= 2 ? dots - 2 : 0;
    while (j > 0 && target[j] != '\\' && target[j] != '/' && target[j] != ':')
        j--;
    if (target[dots + 2] == '\0')
        target[j + 1] = '\0';
    else
        memmove(target + j + 1, target + dots + 3, strlen(target + dots + 3) + 1);
    return j;
}

// Resolves ".." and upper-cases; false for a wildcard name.
static bool walk_target(char* target)
{
    size_t i = 0;
    while (target[i] != '\0') {
        char c = target[i];
        if (c == '*' || c == '?')
            return false;
        if (c == '.' && target[i + 1] == '.') {
            i = drop_parent(target, i);
            continue;
        }
        if (c >= 'a' && c <= 'z')
            target[i] = static_cast<char>(c - 'a' + 'A');
        else if (c == '/')
            target[i] = '\\';
        i++;
    }
    return true;
}

int normalize_path(const char* source, char* target)
{
    size_t from = 0, at = 0;
    if (source[0] != '\0' && source[1] == ':') {
        char d = source[0];
        target[at++] = (d >= 'a' && d <= 'z') ? static_cast<char>(d - 'a' + 'A') : d;
        from = 2;
    } else {
        target[at++] = static_cast<char>('A' + dos_current_drive()); // 19h
    }
    target[at++] = ':';
    if (source[from] != '\\' && source[from] != '/' && !put_current_directory(target, &at))
        return 1;
    if (!copy_rest(source, from, target, &at))
        return 1;
    target[at] = '\0';
    return walk_target(target) ? 0 : 1;
}
