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

// "\r", 79 spaces, "\r": blanks the prompt line and leaves the cursor at its start.
static const char line_erase[] =
    "\r                                                                               \r";
static_assert(sizeof line_erase - 1 == 81, "the line-erase text is 81 characters");

void exit_installer(uint8_t code) { dos_exit(code); }

static bool same_prompt(const char* a, const char* b) { return a == b || strcmp(a, b) == 0; }

// Standard input redirected from a file that is used up, or from NUL, which
// never has anything to read, ends the dialogue as the end of the keyboard's
// input does, with exit code 1 (DOS would go on returning a stale key, or
// empty lines, for ever).
static void end_at_end_of_input()
{
    uint16_t info = 0;
    bool ready = true;
    if (dos_device_info(0, &info) != 0) // 4400h
        return;
    if ((info & device_info_is_device) != 0) {
        if ((info & device_info_is_nul) != 0)
            exit_installer(1);
        return; // the keyboard
    }
    if (dos_input_ready(0, &ready) == 0 && !ready) // 4406h
        exit_installer(1);
}

bool ask_key(const char* prompt)
{
    put_text(prompt);
    end_at_end_of_input();
    uint8_t key = dos_read_key_no_echo();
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

uint16_t read_answer(char* buf, uint16_t size)
{
    // DOS buffered input: capacity counts the closing carriage return.
    uint8_t line[2 + 256];
    uint16_t keep = size > 255 ? 255 : size;
    line[0] = static_cast<uint8_t>(keep);
    line[1] = 0;
    end_at_end_of_input();
    dos_read_line(line);
    uint16_t n = line[1];
    if (n > keep - 1)
        n = static_cast<uint16_t>(keep - 1);
    memcpy(buf, line + 2, n);
    buf[n] = '\0';
    return n;
}
