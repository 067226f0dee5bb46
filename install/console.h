// The installer's console: single-key prompts, answer lines and the message
// reporter through which fatal conditions end the program (texts and lines go
// out through the platform's console).
#pragma once

#include <stdint.h>

#include "platform/console.h" // put_text, put_format

// The prompts ask_key knows by identity (compared by address or by text).
extern const char prompt_yes_no[];   // " [y/n] ": echoes the key, true for Y or y
extern const char prompt_esc_exit[]; // "\n [ Enter ESC to exit; any other key to continue! ] ": ESC exits with 1
extern const char prompt_any_key[];  // "[ Strike any key to continue! ] ": every key continues

// Severity of report_message that ends the program.
constexpr int16_t severity_fatal = 4;

// Prints the prompt, reads one key without echo and answers it: at the
// yes/no prompt echoes "%c\n" and returns true for Y; otherwise blanks the
// line and returns false only for ESC (and exits with code 1 for ESC at the
// ESC-to-exit prompt).
bool ask_key(const char* prompt);

// Severity 4: prints "ERROR: <text><tail>\n" and ends the program with
// exit code 5. Any other severity: prints "WARNING: <text><tail>\n".
void report_message(int16_t severity, const char* text, const char* tail);

// Reads one answer line from the keyboard into buf of size bytes: at most
// size - 1 characters kept (the rest of a longer line dropped), always
// terminated; CR, LF or a CR LF pair ends it, and so does the end of
// redirected input after some keys (at its start the run ends with exit
// code 1). Returns its length.
uint16_t read_answer(char* buf, uint16_t size);

// Ends the program with the exit code.
[[noreturn]] void exit_installer(uint8_t code);
