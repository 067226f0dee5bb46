// The simulated PC's text screen as a picture: every cell in its colours,
// drawn in a console font as a VGA draws it (9 pixels a column), saved as a
// PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pcsim/console_font.h"

namespace pcsim {

// What the picture shows: the cells of the active page (character in the low
// byte, attribute in the high byte), row by row, and the cursor.
struct text_screen {
    int rows = 25;
    int columns = 80;
    std::vector<uint16_t> cells;
    int cursor_row = 0, cursor_column = 0;
    bool cursor_shown = true;
};

// The Unicode character that a character of the PC's code page stands for.
typedef uint32_t (*code_page_fn)(uint8_t c);

// Writes the screen to file; false and one line in error when it cannot.
bool write_screen_png(const text_screen& screen, const console_font& font, code_page_fn to_unicode,
                      const std::string& file, std::string* error);

} // namespace pcsim
