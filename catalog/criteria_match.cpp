// Pattern specificity and the wildcard match of the CRITERIA module.
#include "catalog/criteria.h"

#include "platform/runtime.h"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool same(char a, char b) { return upper(a) == upper(b); }

// The three characters "\*\" at p.
bool at_dir_star(const char* p) { return p[0] == '\\' && p[1] == '*' && p[2] == '\\'; }

// The scan of a "*" at p (not the last character) over the name from n: 0
// for a match, 1 when the name runs out, otherwise false with *p and *n
// where the comparison goes on (the "*" ended at a "\" of the name).
bool scan_star(const char* pattern, const char** p, const char** n, bool dot_star, int16_t* result)
{
    const char* star = *p;
    char e = star[1];
    bool mid_dir_star = star > pattern && star[-1] == '\\' && e == '\\';
    for (;;) {
        char d = **n;
        if (d == '\\' && !mid_dir_star) {
            *p = star + 1;
            return false;
        }
        if (e == '.' && dot_star) {
            *result = 0;
            return true;
        }
        if ((same(d, e) || e == '*' || e == '?') && match_pattern(star + 1, *n) == 0) {
            *result = 0;
            return true;
        }
        (*n)++;
        if (**n == '\0') {
            *result = 1;
            return true;
        }
    }
}

// The end of the comparison: what is left of pattern and name decides.
int16_t match_rest(const char* p, const char* n, bool dot_star)
{
    if (*n != '\0')
        return -1;
    char f = *p;
    if ((f == '.' && dot_star) || f == '\0' || (f == '*' && (p[1] != '.' || dot_star)))
        return 0;
    return 1;
}

} // namespace

int16_t pattern_specificity(const char* pattern)
{
    int16_t count = 0, part = 8, name = 0;
    for (const char* p = pattern; *p != '\0'; p++) {
        if (*p == '*') {
            part = count;
        } else if (*p == '.') {
            name = part;
            count = 0;
            part = 3;
        } else if (*p == '?') {
            part--;
        } else {
            count++;
        }
    }
    return static_cast<int16_t>(part + name);
}

int16_t match_pattern(const char* pattern, const char* name)
{
    size_t length = strlen(pattern);
    bool dot_star = length >= 2 && pattern[length - 2] == '.' && pattern[length - 1] == '*';
    const char* p = pattern;
    const char* n = name;
    while (*p != '\0' && *n != '\0') {
        if (same(*p, *n)) {
            if (at_dir_star(p))
                p++;
            else
                p++, n++;
        } else if (*p == '?') {
            p++, n++;
        } else if (*p == '*') {
            if (p[1] == '\0')
                return 0;
            int16_t result;
            if (scan_star(pattern, &p, &n, dot_star, &result))
                return result;
        } else if (at_dir_star(p)) {
            while (at_dir_star(p))
                p += 2;
            p++;
        } else {
            break;
        }
    }
    return match_rest(p, n, dot_star);
}
