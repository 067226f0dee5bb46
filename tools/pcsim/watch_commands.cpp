// pcsim's commands for watching the monitor: programs that exec and open
// through a file control block, the clock, the timer, the screen, the
// keyboard buffer, the speaker, memory, and switching between PCs.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/bios_data.h"
#include "platform/dos.h"
#include "sim/bios/cp437.h"
#include "sim/bios/devices.h"
#include "tools/pcsim/screen_png.h"
#include "tools/pcsim/session.h"
#include "tools/pcsim/speaker_wav.h"

namespace pcsim {

// ---- programs -------------------------------------------------------------

// exec PATH: a small program runs PATH with 4B00h.
static void cmd_exec(session& s, const std::vector<std::string>& args)
{
    if (args.size() != 1) {
        refuse(s, "usage: exec PATH");
        return;
    }
    std::string path = args[0];
    session* ss = &s;
    run_small_program(s, "EXEC", [ss, path]() {
        uint8_t code = 0;
        int16_t err = dos_exec(path.c_str(), "", &code);
        print_line(*ss, "exec " + path + " -> " + (err ? dos_error(*ss, err) : "exit " + std::to_string(code)));
    });
}

// The 37-byte file control block of a name such as F:OLD.DAT: drive byte,
// 8 name and 3 extension bytes padded with blanks, the rest zero.
static void fill_fcb(uint8_t* fcb, const std::string& name)
{
    std::string n = name;
    for (char& c : n)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t at = 0;
    if (n.size() >= 2 && n[1] == ':') {
        fcb[0] = static_cast<uint8_t>(n[0] - 'A' + 1);
        at = 2;
    }
    std::memset(fcb + 1, ' ', 11);
    size_t dot = n.find('.', at);
    std::string base = n.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    std::string ext = dot == std::string::npos ? std::string() : n.substr(dot + 1);
    std::memcpy(fcb + 1, base.data(), std::min<size_t>(base.size(), 8));
    std::memcpy(fcb + 9, ext.data(), std::min<size_t>(ext.size(), 3));
}

// fcbopen NAME: a small program opens NAME through a file control block (0Fh).
static void cmd_fcbopen(session& s, const std::vector<std::string>& args)
{
    if (args.size() != 1) {
        refuse(s, "usage: fcbopen NAME");
        return;
    }
    std::string name = args[0];
    session* ss = &s;
    run_small_program(s, "FCBOPEN", [ss, name]() {
        far_ptr at;
        uint8_t* fcb = static_cast<uint8_t*>(conventional_alloc(37, &at));
        if (fcb == nullptr) {
            refuse(*ss, "no memory for the control block");
            return;
        }
        fill_fcb(fcb, name);
        char al[8];
        std::snprintf(al, sizeof al, "%02X", dos_fcb_open(at));
        print_line(*ss, "fcbopen " + name + " -> AL=" + al);
    });
}

// time HH:MM:SS and date YYYY-MM-DD: a small program sets the DOS clock.
static void cmd_time(session& s, const std::vector<std::string>& args)
{
    // Each field goes to the service as a byte; the service judges the values.
    static const unsigned long most[3] = {0xFF, 0xFF, 0xFF};
    unsigned long f[3];
    if (args.size() != 1 || !parse_decimal_fields(args[0], ':', most, 3, f)) {
        refuse(s, "usage: time HH:MM:SS");
        return;
    }
    session* ss = &s;
    run_small_program(s, "TIME", [ss, f]() {
        dos_time t{static_cast<uint8_t>(f[0]), static_cast<uint8_t>(f[1]), static_cast<uint8_t>(f[2]), 0};
        if (!dos_set_time(&t)) // 2Dh
            print_error(*ss, "invalid time");
    });
}

static void cmd_date(session& s, const std::vector<std::string>& args)
{
    // The year goes to the service as a word, month and day as bytes.
    static const unsigned long most[3] = {0xFFFF, 0xFF, 0xFF};
    unsigned long f[3];
    if (args.size() != 1 || !parse_decimal_fields(args[0], '-', most, 3, f)) {
        refuse(s, "usage: date YYYY-MM-DD");
        return;
    }
    session* ss = &s;
    run_small_program(s, "DATE", [ss, f]() {
        dos_date t{static_cast<uint16_t>(f[0]), static_cast<uint8_t>(f[1]), static_cast<uint8_t>(f[2]), 0};
        if (!dos_set_date(&t)) // 2Bh
            print_error(*ss, "invalid date");
    });
}

// ---- timer and screen -------------------------------------------------------

// ticks N: N timer ticks through vector 08h, at most a day's; a program
// waiting for a key goes on as soon as one is there (a key the scheduler
// typed, too).
static void cmd_ticks(session& s, const std::vector<std::string>& args)
{
    long n = 0;
    if (args.size() != 1 || !parse_number(args[0], &n) || n < 0) {
        refuse(s, "usage: ticks N");
        return;
    }
    if (n > static_cast<long>(sim::ticks_per_day)) { // one day at most
        refuse(s, "ticks: at most 1573040");
        return;
    }
    station& st = s.here();
    for (long i = 0; i < n; i++) {
        sim::deliver_tick(*st.pc);
        feed_typeahead(st);
        while (st.runner->waiting() && st.pc->key_waiting()) {
            st.runner->resume();
            feed_typeahead(st);
        }
    }
}

static void cmd_mode(session& s, const std::vector<std::string>& args)
{
    long mode = 0;
    if (args.size() != 1 || !parse_number(args[0], &mode) || mode < 0 || mode > 0x13) {
        refuse(s, "usage: mode N");
        return;
    }
    regs r{};
    r.ax = static_cast<uint16_t>(mode); // 10h, AH = 00h
    s.pc().intr(0x10, r);
}

// The character of the PC's code page as one Unicode character.
static uint32_t cp437_unicode(uint8_t c)
{
    std::string u = sim::cp437_utf8(c);
    uint8_t b = static_cast<uint8_t>(u[0]);
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    uint32_t v = extra == 0 ? b : b & (0x3F >> extra);
    for (int i = 1; i <= extra; i++)
        v = v << 6 | (static_cast<uint8_t>(u[static_cast<size_t>(i)]) & 0x3F);
    return v;
}

// screen --png FILE: the active text page as a picture.
static void screen_png(session& s, const std::string& file)
{
    sim::pc& p = s.pc();
    if (!sim::text_mode(sim::video_mode(p))) {
        refuse(s, "screen --png: the screen is not in a text mode");
        return;
    }
    static console_font font;
    std::string error;
    if (font.height == 0 && !load_console_font(console_font_path(), &font, &error)) {
        refuse(s, "screen --png: " + error);
        return;
    }
    text_screen shot;
    shot.columns = sim::screen_columns(p);
    for (int row = 0; row < shot.rows; row++)
        for (int col = 0; col < shot.columns; col++)
            shot.cells.push_back(sim::screen_cell(p, row, col));
    sim::cursor_of(p, &shot.cursor_row, &shot.cursor_column);
    shot.cursor_shown = (p.peek16({bda_cursor_shape, bda}) & 0x2000) == 0; // bit 13 of the shape hides the cursor
    if (!write_screen_png(shot, font, cp437_unicode, file, &error))
        refuse(s, "screen --png: " + error);
}

// screen: the 25 rows of the active text page, trailing blanks removed;
// screen --png FILE: the page as a picture instead.
static void cmd_screen(session& s, const std::vector<std::string>& args)
{
    if (!args.empty()) {
        if (args.size() != 2 || args[0] != "--png") {
            refuse(s, "usage: screen [--png FILE]");
            return;
        }
        screen_png(s, args[1]);
        return;
    }
    sim::pc& p = s.pc();
    int cols = sim::screen_columns(p);
    for (int row = 0; row < 25; row++) {
        std::string line;
        int used = 0;
        for (int col = 0; col < cols; col++) {
            uint8_t c = static_cast<uint8_t>(sim::screen_cell(p, row, col) & 0xFF);
            if (c != ' ' && c != 0)
                used = col + 1;
        }
        for (int col = 0; col < used; col++)
            line += sim::cp437_utf8(static_cast<uint8_t>(sim::screen_cell(p, row, col) & 0xFF));
        print_line(s, line);
    }
}

static void cmd_cursor(session& s, const std::vector<std::string>&)
{
    int row, col;
    sim::cursor_of(s.pc(), &row, &col);
    print_line(s, "cursor " + std::to_string(row) + "," + std::to_string(col));
}

// kbd: the characters waiting in the BIOS keyboard buffer.
static void cmd_kbd(session& s, const std::vector<std::string>&)
{
    sim::pc& p = s.pc();
    uint16_t head = p.peek16({bda_kbd_head, bda}), tail = p.peek16({bda_kbd_tail, bda});
    uint16_t start = p.peek16({bda_kbd_start, bda}), end = p.peek16({bda_kbd_end, bda});
    std::string text;
    for (int guard = 0; head != tail && guard < 256; guard++) {
        char c = static_cast<char>(p.peek8({head, bda}));
        text += c == '\r' ? "\\r" : c == '\x1b' ? "\\e" : c == '\\' ? "\\\\" : std::string(1, c);
        head = static_cast<uint16_t>(head + 2);
        if (head >= end)
            head = start;
    }
    print_line(s, "kbd \"" + text + "\"");
}

// speaker: one line per sound.
static void cmd_speaker(session& s, const std::vector<std::string>&)
{
    sim::pc& p = s.pc();
    for (const auto& snd : p.speaker) {
        long hz = std::lround(sim::sound_hz(snd));
        uint32_t to = snd.sounding ? p.bios_ticks() : snd.to_tick;
        print_line(s, "tone " + std::to_string(hz) + " from " + std::to_string(snd.from_tick) + " to " +
                          std::to_string(to));
    }
}

// wav FILE: the speaker timeline as a WAV file.
static void cmd_wav(session& s, const std::vector<std::string>& args)
{
    if (args.size() != 1) {
        refuse(s, "usage: wav FILE");
        return;
    }
    if (!write_speaker_wav(s.pc(), args[0]))
        refuse(s, "cannot write " + args[0]);
}

// peek SEG:OFF N: N bytes of the PC's memory.
static void cmd_peek(session& s, const std::vector<std::string>& args)
{
    unsigned long seg = 0, off = 0;
    long n = 0;
    size_t colon = args.empty() ? std::string::npos : args[0].find(':');
    if (args.size() != 2 || colon == std::string::npos || !parse_hex(args[0].substr(0, colon), 0xFFFF, &seg) ||
        !parse_hex(args[0].substr(colon + 1), 0xFFFF, &off) || !parse_number(args[1], &n) || n > 4096) {
        refuse(s, "usage: peek SEG:OFF N");
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04lX:%04lX", seg, off);
    std::string line = text; // the line is "SEG:OFF xx xx ...", as scripts read it
    far_ptr at{static_cast<uint16_t>(off), static_cast<uint16_t>(seg)};
    for (long i = 0; i < n; i++) {
        std::snprintf(text, sizeof text, " %02x", s.pc().peek8(far_add(at, static_cast<uint16_t>(i))));
        line += text;
    }
    print_line(s, line);
}

// pc N: the script talks to simulated PC number N from now on.
static void cmd_pc(session& s, const std::vector<std::string>& args)
{
    long n = 0;
    if (args.size() != 1 || !parse_number(args[0], &n) || n < 1 || n > 99) {
        refuse(s, "usage: pc N");
        return;
    }
    s.current = static_cast<int>(n);
    s.here();
}

void add_watch_commands(std::vector<command>& table)
{
    table.push_back({"exec", cmd_exec, true, "exec PATH", "runs PATH with 4B00h: exit N or error N"});
    table.push_back({"fcbopen", cmd_fcbopen, true, "fcbopen NAME",
                     "opens NAME (D:NAME.EXT) through a file control block: AL=00 or AL=FF"});
    table.push_back({"time", cmd_time, true, "time HH:MM:SS", "sets the DOS clock's time"});
    table.push_back({"date", cmd_date, true, "date YYYY-MM-DD", "sets the DOS clock's date"});
    table.push_back({"pc", cmd_pc, true, "pc N", "talks to PC number N from now on (1 at the start; the same drives)"});
    table.push_back({"ticks", cmd_ticks, false, "ticks N", "N timer ticks, 18.2 a second, at most a day's (1573040)"});
    table.push_back(
        {"mode", cmd_mode, false, "mode N", "sets video mode N (3 80-column text, 1 40-column, 4 graphics)"});
    table.push_back({"screen", cmd_screen, false, "screen [--png FILE]",
                     "the 25 rows of the text screen; with --png a picture of it in a PNG file"});
    table.push_back({"cursor", cmd_cursor, false, "cursor", "the cursor's place: cursor ROW,COLUMN"});
    table.push_back({"kbd", cmd_kbd, false, "kbd", "what waits in the keyboard buffer: kbd \"TEXT\""});
    table.push_back({"speaker", cmd_speaker, false, "speaker", "one line a sound: tone HZ from TICK to TICK"});
    table.push_back({"wav", cmd_wav, false, "wav FILE", "the speaker's sounds as a WAV file"});
    table.push_back({"peek", cmd_peek, false, "peek SEG:OFF N", "N bytes of memory: SEG:OFF xx xx ..."});
}

} // namespace pcsim
