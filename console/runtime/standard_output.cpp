#include "console/runtime/standard_output.h"

namespace kestrune {

void write_standard_output(Console& console, std::string_view bytes) {
    if (!console.backend->stdout_is_console()) {
        console.backend->write_stdout(bytes);
        return;
    }
    // On the screen the bytes act as they do on a terminal: CR returns to the
    // start of the row and LF moves on a row, so CR LF ends a line once.
    ScreenState& screen = console.screen;
    for (char c : bytes) {
        if (c == '\r') {
            screen.column = 1;
        } else if (c == '\n') {
            new_line(screen);
        } else {
            write_character(screen, static_cast<std::uint8_t>(c));
        }
    }
}

}  // namespace kestrune
