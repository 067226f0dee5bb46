// DOS console services over the BIOS keyboard buffer and the PC's console
// output: 01h 02h 06h 07h 08h 09h 0Ah 0Bh 0Ch. Console output goes to the
// host (console_out) and, as on a PC, through the video BIOS to the screen.
#include "sim/bios/devices.h"
#include "sim/kernel/internal.h"
#include "sim/kernel/kernel.h"

namespace sim {

constexpr uint8_t key_enter = 0x0D;
constexpr uint8_t key_backspace = 0x08;
constexpr uint8_t key_tab = 0x09;
constexpr int tab_stop = 8;

// One character to the screen through interrupt 10h, service 0Eh (teletype:
// CR, LF, BS and BEL act, the rest is written at the cursor, which moves on
// and scrolls the screen at its bottom). A tab is blanks up to the next stop.
static void screen_put(pc& p, uint8_t c)
{
    int count = 1;
    if (c == key_tab) {
        int row, col;
        cursor_of(p, &row, &col);
        count = tab_stop - col % tab_stop;
        c = ' ';
    }
    for (int i = 0; i < count; i++) {
        regs r{};
        r.ax = make_word(0x0E, c);
        r.bx = make_word(active_page(p), 0x07);
        p.intr(0x10, r);
    }
}

void console_write(pc& p, const char* text, size_t n)
{
    if (p.console_out)
        p.console_out(text, n);
    for (size_t i = 0; i < n; i++)
        screen_put(p, static_cast<uint8_t>(text[i]));
}

void console_echo(pc& p, const char* text, size_t n)
{
    if (p.echo_input && p.console_out)
        p.console_out(text, n);
    for (size_t i = 0; i < n; i++)
        screen_put(p, static_cast<uint8_t>(text[i]));
}

static void put_char(pc& p, char c) { console_write(p, &c, 1); }

// An extended key (character 0) comes as two reads: 0, then its scan code.
// Standard input from a key file gives its bytes as they are; at its end
// the run ends, as at the end of the keyboard's input.
static uint8_t next_ascii(pc& p)
{
    open_file* in = file_of(p, 0);
    if (in != nullptr && in->kind == file_kind::key_file) {
        uint8_t c = 0;
        if (read_key_file(p, *in, &c, 1) == 0)
            p.end_run(1);
        return c;
    }
    if (p.pending_scan) {
        uint8_t scan = p.pending_scan;
        p.pending_scan = 0;
        return scan;
    }
    uint16_t key = p.wait_key();
    if (reg_lo(key) == 0)
        p.pending_scan = reg_hi(key);
    return reg_lo(key);
}

// 01h: the key and its echo, which DOS writes to standard output; on the
// host it is the echo of a typed character, as 0Ah's.
static void read_echo(pc& p, regs& r)
{
    uint8_t c = next_ascii(p);
    char typed = static_cast<char>(c);
    console_echo(p, &typed, 1);
    set_lo(&r.ax, c);
}

static void direct_io(pc& p, regs& r) // 06h
{
    if (reg_lo(r.dx) != 0xFF) {
        put_char(p, static_cast<char>(reg_lo(r.dx)));
        return;
    }
    // A program polling for a key on the sim waits for one: the harness
    // decides when keys come, so polling would only spin.
    set_lo(&r.ax, next_ascii(p));
    r.flags = static_cast<uint16_t>(r.flags & ~flag_zero);
}

static void print_dollar(pc& p, regs& r) // 09h
{
    far_ptr s{r.dx, r.ds};
    for (uint16_t i = 0; i < 0xFFFF; i++) {
        uint8_t c = p.peek8(far_add(s, i));
        if (c == '$')
            break;
        put_char(p, static_cast<char>(c));
    }
    set_lo(&r.ax, '$');
}

// 0Ah: characters beyond the buffer's capacity are dropped up to the Enter.
static void read_line(pc& p, regs& r)
{
    far_ptr buf{r.dx, r.ds};
    uint8_t capacity = p.peek8(buf);
    if (capacity == 0)
        return;
    uint8_t count = 0;
    for (;;) {
        uint8_t c = next_ascii(p);
        if (c == key_enter)
            break;
        if (c == key_backspace) {
            if (count > 0) {
                count--;
                console_echo(p, "\b \b", 3);
            }
            continue;
        }
        if (count + 1 >= capacity)
            continue;
        p.poke8(far_add(buf, static_cast<uint16_t>(2 + count)), c);
        count++;
        char typed = static_cast<char>(c);
        console_echo(p, &typed, 1);
    }
    p.poke8(far_add(buf, 1), count);
    p.poke8(far_add(buf, static_cast<uint16_t>(2 + count)), key_enter);
    console_echo(p, "\r", 1);
}

static void check_input(pc& p, regs& r) // 0Bh
{
    set_lo(&r.ax, (p.key_waiting() || p.pending_scan) ? 0xFF : 0x00);
}

static void flush_and_read(pc& p, regs& r) // 0Ch
{
    while (p.key_waiting())
        p.pop_key();
    uint8_t then = reg_lo(r.ax);
    if (then == 0x01 || then == 0x06 || then == 0x07 || then == 0x08 || then == 0x0A) {
        set_hi(&r.ax, then);
        p.dos_service[then](r);
    }
}

void install_console_services(pc& p)
{
    p.dos_service[0x01] = [&p](regs& r) { read_echo(p, r); };
    p.dos_service[0x02] = [&p](regs& r) {
        put_char(p, static_cast<char>(reg_lo(r.dx)));
        set_lo(&r.ax, reg_lo(r.dx));
    };
    p.dos_service[0x06] = [&p](regs& r) { direct_io(p, r); };
    p.dos_service[0x07] = [&p](regs& r) { set_lo(&r.ax, next_ascii(p)); };
    p.dos_service[0x08] = [&p](regs& r) { set_lo(&r.ax, next_ascii(p)); };
    p.dos_service[0x09] = [&p](regs& r) { print_dollar(p, r); };
    p.dos_service[0x0A] = [&p](regs& r) { read_line(p, r); };
    p.dos_service[0x0B] = [&p](regs& r) { check_input(p, r); };
    p.dos_service[0x0C] = [&p](regs& r) { flush_and_read(p, r); };
}

} // namespace sim
