// Formatted output for DOS: vsnprintf and snprintf with what the programs
// use: %s %c %d %i %u %x %X and %%, a width, the flags - and 0, a precision
// for %s, and the l and z length letters (no floating point).
#include "platform/runtime.h"

namespace {

struct output {
    char* buf;
    size_t size;
    size_t len; // characters the whole text has, also those beyond size
};

void put(output* o, char c)
{
    if (o->len + 1 < o->size)
        o->buf[o->len] = c;
    o->len++;
}

struct conversion { // the flags, width and precision of one % conversion
    bool left;
    bool zero;
    int width;
    int precision; // -1: none
};

void put_padded(output* o, const conversion& s, const char* text, size_t n, bool negative)
{
    size_t shown = n + (negative ? 1 : 0);
    size_t pad = s.width > 0 && static_cast<size_t>(s.width) > shown ? s.width - shown : 0;
    if (!s.left && !s.zero)
        for (; pad > 0; pad--)
            put(o, ' ');
    if (negative)
        put(o, '-');
    if (!s.left)
        for (; pad > 0; pad--)
            put(o, '0');
    for (size_t i = 0; i < n; i++)
        put(o, text[i]);
    for (; pad > 0; pad--)
        put(o, ' ');
}

void put_number(output* o, const conversion& s, uint32_t v, unsigned base, bool upper, bool negative)
{
    char digits[12];
    size_t n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[n++] = set[v % base];
        v /= base;
    } while (v != 0);
    char text[12];
    for (size_t i = 0; i < n; i++)
        text[i] = digits[n - 1 - i];
    put_padded(o, s, text, n, negative);
}

const char* read_conversion(const char* f, conversion* s)
{
    *s = conversion{false, false, 0, -1};
    for (;; f++) {
        if (*f == '-')
            s->left = true;
        else if (*f == '0')
            s->zero = true;
        else
            break;
    }
    while (*f >= '0' && *f <= '9')
        s->width = s->width * 10 + (*f++ - '0');
    if (*f == '.') {
        s->precision = 0;
        for (f++; *f >= '0' && *f <= '9'; f++)
            s->precision = s->precision * 10 + (*f - '0');
    }
    while (*f == 'l' || *f == 'z' || *f == 'h')
        f++; // long, size_t and int are all 32 bits here
    return f;
}

} // namespace

extern "C" int vsnprintf(char* buf, size_t size, const char* f, va_list ap)
{
    output o = {buf, size, 0};
    for (; *f != '\0'; f++) {
        if (*f != '%') {
            put(&o, *f);
            continue;
        }
        conversion s;
        f = read_conversion(f + 1, &s);
        switch (*f) {
        case 's': {
            const char* t = va_arg(ap, const char*);
            if (t == 0)
                t = "(null)";
            size_t n = 0;
            while (t[n] != '\0' && (s.precision < 0 || n < static_cast<size_t>(s.precision)))
                n++;
            s.zero = false;
            put_padded(&o, s, t, n, false);
            break;
        }
        case 'c': {
            char c = static_cast<char>(va_arg(ap, int));
            s.zero = false;
            put_padded(&o, s, &c, 1, false);
            break;
        }
        case 'd':
        case 'i': {
            int32_t v = va_arg(ap, int32_t);
            uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
            put_number(&o, s, m, 10, false, v < 0);
            break;
        }
        case 'u':
            put_number(&o, s, va_arg(ap, uint32_t), 10, false, false);
            break;
        case 'x':
            put_number(&o, s, va_arg(ap, uint32_t), 16, false, false);
            break;
        case 'X':
            put_number(&o, s, va_arg(ap, uint32_t), 16, true, false);
            break;
        case '%':
            put(&o, '%');
            break;
        case '\0':
            f--;
            break; // a lone % at the end
        default:
            put(&o, '%');
            put(&o, *f);
            break;
        }
    }
    if (size > 0)
        buf[o.len < size ? o.len : size - 1] = '\0';
    return static_cast<int>(o.len);
}

extern "C" int snprintf(char* buf, size_t size, const char* f, ...)
{
    va_list ap;
    va_start(ap, f);
    int n = vsnprintf(buf, size, f, ap);
    va_end(ap);
    return n;
}
