// The installer's console: single-key prompts,
// answer lines, and the message reporter.
#include "install/console.h"

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/runtime.h"

const char prompt_yes_no[] = " [y/n] ";
const char prompt_esc_exit[] = "\n [ Enter ESC to exit; any other key to continue! ] ";
const char prompt_any_key[] = "[ Strike any key to continue! ] ";

static const uint8_t key_esc = 27;
static const uint8_t key_enter = '\r';
static const uint8_t key_line_feed = '\n';
static const uint8_t key_backspace = '\b';

// The last answer line ended with CR: a line feed read next is the second
// half of a CR LF line end (a key file written with CR LF), not a key.
static bool line_feed_belongs_to_last_line = false;

// "\r", 79 spaces, "\r": blanks the prompt line and leaves the cursor at its start.
static const char line_erase[] = "\r                                                                               \r";
static_assert(sizeof line_erase - 1 == 81, "the line-erase text is 81 characters");

void exit_installer(uint8_t code) { dos_exit(code); }

static bool same_prompt(const char* a, const char* b) { return a == b || strcmp(a, b) == 0; }

// Standard input redirected from a file that is used up, or from NUL, which
// never has anything to read, ends the dialogue as the end of the keyboard's
// input does, with exit code 1 (DOS would go on returning a stale key, or
// empty lines, for ever).
static bool input_used_up()
{
    uint16_t info = 0;
    bool ready = true;
    if (dos_device_info(0, &info) != 0) // 4400h
        return false;
    if ((info & device_info_is_device) != 0)
        return (info & device_info_is_nul) != 0;      // the keyboard never ends
    return dos_input_ready(0, &ready) == 0 && !ready; // 4406h
}

static void end_at_end_of_input()
{
    if (input_used_up())
        exit_installer(1);
}

static bool input_is_file()
{
    uint16_t info = 0;
    return dos_device_info(0, &info) == 0 && (info & device_info_is_device) == 0; // 4400h
}

// The next key at the start of an answer or a prompt (the end of input
// ends the run there), the line feed of a CR LF line end passed over.
static uint8_t first_key(uint8_t (*read_key)())
{
    end_at_end_of_input();
    uint8_t key = read_key();
    if (key == key_line_feed && line_feed_belongs_to_last_line) {
        end_at_end_of_input();
        key = read_key();
    }
    line_feed_belongs_to_last_line = false;
    return key;
}

bool ask_key(const char* prompt)
{
    put_text(prompt);
    uint8_t key = first_key(dos_read_key_no_echo);
    if (same_prompt(prompt, prompt_yes_no)) {
        // Written as two bytes: a key without a character (0) still echoes
        // and still ends the line.
        const char echo[2] = {static_cast<char>(key), '\n'};
        dos_write_stdout(echo, 2);
        return key == 'Y' || key == 'y';
    }
    put_text(line_erase);
    if (key != key_esc)
        return true;
    if (same_prompt(prompt, prompt_esc_exit))
        exit_installer(1);
    return false;
}

void report_message(int16_t severity, const char* text, const char* tail)
{
    if (severity == severity_fatal)
        fail_program(text, tail, 5);
    put_format("WARNING: %s%s\n", text ? text : "", tail ? tail : "");
}

// Answer lines are read one key at a time, not by DOS's buffered input
// (0Ah): that beeps at a full buffer and then, reading a file, never takes
// the line's end, and it takes a line feed for a character. A line longer
// than the buffer is cut to it and the rest of the line dropped; CR or LF
// ends a line, and from a file (redirected input) so does its end.

// From the keyboard: the keys that fit with DOS's echo (01h), the rest of a
// longer line without it (08h).
static uint16_t read_answer_from_keyboard(char* buf, uint16_t size)
{
    uint16_t n = 0;
    uint8_t key = first_key(size > 1 ? dos_read_key_echo : dos_read_key_no_echo);
    for (;;) {
        if (key == key_enter || key == key_line_feed)
            break;
        if (key == key_backspace) {
            if (n > 0)
                n--;
        } else if (n + 1 < size) {
            buf[n++] = static_cast<char>(key);
        }
        key = n + 1 < size ? dos_read_key_echo() : dos_read_key_no_echo();
    }
    buf[n] = '\0';
    return n;
}

// From a file: read without echo (08h, 4406h before each key), and echoed
// to standard output as 0Ah echoes a line (the characters kept, a
// backspace as "\b \b", the line end as CR).
static uint16_t read_answer_from_file(char* buf, uint16_t size)
{
    uint16_t n = 0;
    uint8_t key = first_key(dos_read_key_no_echo);
    for (;;) {
        if (key == key_enter || key == key_line_feed) {
            line_feed_belongs_to_last_line = key == key_enter;
            dos_write_stdout("\r", 1);
            break;
        }
        if (key == key_backspace) {
            if (n > 0) {
                n--;
                dos_write_stdout("\b \b", 3);
            }
        } else if (n + 1 < size) {
            buf[n++] = static_cast<char>(key);
            dos_write_stdout(buf + n - 1, 1);
        }
        if (input_used_up())
            break;
        key = dos_read_key_no_echo();
    }
    buf[n] = '\0';
    return n;
}

uint16_t read_answer(char* buf, uint16_t size)
{
    if (size == 0)
        return 0;
    return input_is_file() ? read_answer_from_file(buf, size) : read_answer_from_keyboard(buf, size);
}
