// pac shell: engine operations from standard input, one a line, each
// answered by one line "<operation> -> <result> err=<engine_error>" (with
// " key=x.." and " data=x.." where the operation fills them; with names on,
// a nonzero err= value is followed by its meaning in parentheses). The
// engine runs as a program on the simulated PC; its fatal routine ends the
// run with exit code 0, as it ends a program; otherwise a refused line (not
// an operation as written) makes the exit code 1.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/control.h"
#include "engine/engine.h"
#include "sim/machine/machine.h"
#include "sim/machine/process.h"
#include "tools/pac/shell_ops.h"
#include "tools/pac/subcommands.h"

namespace pac {

namespace {

constexpr size_t max_line = 300000;
constexpr int max_tokens = 16;
constexpr uint32_t max_record = 65536;

// Static, so that the fatal routine's exit skips no destructor.
char line[max_line];
char* tokens[max_tokens];
uint8_t key_in[engine_max_key_length];
uint8_t key_out[engine_max_key_length];
uint8_t record_in[max_record];
uint8_t data_out[max_record];
char message[256];
int refused = 0;         // lines refused so far
bool names = false;      // err= values with their meanings
bool prompting = false;  // standard input is a terminal
bool input_done = false; // the loop read standard input to its end (no fatal end)

bool parse_int(const char* t, int64_t lo, int64_t hi, int32_t* out)
{
    bool neg = *t == '-';
    const char* p = neg ? t + 1 : t;
    int base = (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) ? 16 : 10;
    if (base == 16)
        p += 2;
    if (!*p)
        return false;
    int64_t v = 0;
    for (; *p; p++) {
        int d = std::isdigit(static_cast<unsigned char>(*p))                    ? *p - '0'
                : (base == 16 && std::isxdigit(static_cast<unsigned char>(*p))) ? std::tolower(*p) - 'a' + 10
                                                                                : -1;
        if (d < 0 || v > (int64_t(1) << 33))
            return false;
        v = v * base + d;
    }
    v = neg ? -v : v;
    if (v < lo || v > hi)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// "x" followed by hex digits, at most room bytes.
bool parse_bytes(const char* t, uint8_t* out, uint32_t room, uint32_t* n)
{
    if (t[0] != 'x' && t[0] != 'X')
        return false;
    size_t digits = std::strlen(t + 1);
    if (digits % 2 != 0 || digits / 2 > room)
        return false;
    for (size_t i = 0; i < digits; i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(t[1 + i])) ||
            !std::isxdigit(static_cast<unsigned char>(t[2 + i])))
            return false;
        char pair[3] = {t[1 + i], t[2 + i], 0};
        out[i / 2] = static_cast<uint8_t>(std::strtoul(pair, nullptr, 16));
    }
    *n = static_cast<uint32_t>(digits / 2);
    return true;
}

bool parse_argument(char kind, const char* t, op_args* a, int* ni)
{
    uint32_t n = 0;
    switch (kind) {
    case 's':
        return parse_int(t, -32768, 32767, &a->n[(*ni)++]);
    case 'u':
        return parse_int(t, 0, 65535, &a->n[(*ni)++]);
    case 'b':
        return parse_int(t, 0, 255, &a->n[(*ni)++]);
    case 'l':
        return parse_int(t, INT32_MIN, INT32_MAX, &a->n[(*ni)++]);
    case 'n':
        a->name = t;
        return true;
    case 'k':
        return parse_bytes(t, key_in, sizeof key_in, &n);
    case 'r':
        if (!parse_bytes(t, record_in, max_record - 1, &n))
            return false;
        a->rec_size = n;
        return true;
    }
    return false;
}

// Bytes of the member's key (0 for a number outside the table).
uint16_t shown_key_length(int32_t file)
{
    if (!eng.files || file < 0 || file >= eng.file_count)
        return 0;
    uint16_t n = key_length_of(&eng.files[file]);
    return n > engine_max_key_length ? engine_max_key_length : n;
}

void print_hex(const char* label, const uint8_t* p, uint32_t n)
{
    std::printf(" %s=x", label);
    for (uint32_t i = 0; i < n; i++)
        std::printf("%02x", p[i]);
}

// Bytes a successful read delivered.
uint32_t data_shown(const op_spec& op, const op_args& a)
{
    if (std::strcmp(op.name, "read_fixed_record") == 0) {
        file_entry* e = &eng.files[a.n[0]];
        return field16(host_of(e), hdr::record_length);
    }
    uint16_t n = variable_record_length(static_cast<int16_t>(a.n[0]), a.n[1]);
    engine_error = 0;
    return n;
}

void run_operation(const op_spec& op, int ntok)
{
    op_args a = {};
    a.key = key_in;
    a.rec = record_in;
    std::memset(key_in, 0, sizeof key_in);
    std::memset(key_out, 0, sizeof key_out);
    std::memset(record_in, 0, sizeof record_in);
    std::memset(data_out, 0, sizeof data_out);
    int nargs = static_cast<int>(std::strlen(op.pattern));
    if (ntok - 1 != nargs) {
        refused++;
        std::printf("error: %s takes %d arguments, %d given\n", op.name, nargs, ntok - 1);
        return;
    }
    int ni = 0;
    for (int i = 0; i < nargs; i++)
        if (!parse_argument(op.pattern[i], tokens[i + 1], &a, &ni)) {
            refused++;
            std::printf("error: %s: malformed argument %d: %s\n", op.name, i + 1, tokens[i + 1]);
            return;
        }
    int32_t result = op.call(a, key_out, data_out);
    int16_t err = engine_error;
    std::printf("%s -> %d err=%d", op.name, result, err);
    if (names && err != 0)
        std::printf(" (%s)", engine_error_text(err));
    if (op.output == show_key)
        print_hex("key", key_out, shown_key_length(a.n[0]));
    if (op.output == show_data && result == 0 && err == 0)
        print_hex("data", data_out, data_shown(op, a));
    engine_error = err;
    std::printf("\n");
}

int tokenize()
{
    int n = 0;
    for (char* p = std::strtok(line, " \t\r\n"); p && n < max_tokens; p = std::strtok(nullptr, " \t\r\n"))
        tokens[n++] = p;
    return n;
}

// What the argument letters of the table take.
const char* kind_text(char kind)
{
    switch (kind) {
    case 's':
        return "-32768..32767";
    case 'u':
        return "0..65535";
    case 'b':
        return "0..255";
    case 'l':
        return "a 32-bit number";
    case 'n':
        return "a DOS path";
    case 'k':
        return "key bytes xHEX (zero-padded)";
    case 'r':
        return "record bytes xHEX (zero-padded)";
    }
    return "";
}

void print_help()
{
    std::printf("operations, with their arguments in order (numbers decimal or 0x hex):\n");
    for (const op_spec* op = shell_ops; op->name; op++)
        std::printf("  %s %s\n", op->name, op->arguments);
    std::printf("arguments: file and member numbers -32768..32767; position a 32-bit record position;\n"
                "  name %s; key and target %s; record %s;\n"
                "  mode, lengths, sizes %s; key_type and duplicates %s\n",
                kind_text('n'), kind_text('k'), kind_text('r'), kind_text('u'), kind_text('b'));
    std::printf("each line is answered by: OPERATION -> RESULT err=CODE [key=xHEX] [data=xHEX]\n"
                "  RESULT  what the operation returns: 0 or an error code, a count, or a record position\n"
                "          (0: none)\n"
                "  err     the engine's error cell after the operation, 0 for none (pac error CODE names it)\n"
                "  key     the key the operation found or stands on (searches and traversal)\n"
                "  data    the record's bytes (reads that succeeded)\n"
                "a line starting with # is skipped; the engine's fatal error ends the run\n");
}

void run_line()
{
    int n = tokenize();
    if (n == 0 || tokens[0][0] == '#')
        return;
    if (std::strcmp(tokens[0], "help") == 0 && n == 1) {
        print_help();
        return;
    }
    for (const op_spec* op = shell_ops; op->name; op++)
        if (std::strcmp(op->name, tokens[0]) == 0) {
            run_operation(*op, n);
            return;
        }
    refused++;
    std::snprintf(message, sizeof message, "%s", tokens[0]);
    std::printf("error: unknown operation %s\n", message);
}

void prompt()
{
    if (prompting) {
        std::printf("pac> ");
        std::fflush(stdout);
    }
}

void shell_loop()
{
    for (prompt(); std::fgets(line, sizeof line, stdin); prompt()) {
        size_t len = std::strlen(line);
        if (len == sizeof line - 1 && line[len - 1] != '\n') {
            int c;
            while ((c = std::getchar()) != EOF && c != '\n') {
            }
            refused++;
            std::printf("error: line too long\n");
            continue;
        }
        run_line();
        std::fflush(stdout);
    }
    if (prompting)
        std::printf("\n");
    input_done = true;
}

} // namespace

int shell_command(int argc, char** argv)
{
    names = isatty(STDOUT_FILENO);
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--names") != 0)
            return usage_error("shell", std::string("unknown argument ") + argv[i]);
        names = true;
    }
    prompting = isatty(STDIN_FILENO);
    sim::machine_desc m;
    if (!sim::machine_from_environment(&m))
        return 2;
    sim::pc p(m);
    p.console_out = [](const char* text, size_t n) {
        std::fwrite(text, 1, n, stdout);
        std::fflush(stdout);
    };
    sim::run_result r = sim::run_host_program(p, "PAC", "", [] { shell_loop(); });
    if (r.end == sim::run_end::exited && !std::feof(stdin))
        std::printf("\n"); // the engine's fatal routine ended the run
    if (engine_fatal_site)
        std::fprintf(stderr, "fatal %d at %s\n", fatal_damaged_node, engine_fatal_site);
    // The engine's fatal end exits 0 whatever lines were refused before it.
    return input_done && refused > 0 ? 1 : 0;
}

} // namespace pac
