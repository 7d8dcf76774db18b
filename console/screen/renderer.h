// Shows the screen model on a real terminal with xterm-style sequences. The
// renderer remembers what the terminal shows and sends only the cells that
// changed, as one string of bytes for one write. The emulated screen occupies
// the top-left 80x25 cells of the terminal.
#pragma once

#include <array>
#include <string>

#include "console/screen/screen.h"

namespace kestrune {

struct RendererState {
    // What the terminal shows now; meaningless until `valid`.
    std::array<std::array<Cell, screen_columns>, screen_rows> shown{};
    bool valid = false;  // false: the next frame redraws every cell
    bool cursor_visible = false;
    CursorShape cursor_shape = CursorShape::underline;
    bool linux_console = false;  // TERM=linux: cursor shapes by CSI ? n c
    // Where the terminal's cursor was last shown (row 1 to 25, column 1 to
    // 80), so that a visible cursor that moved without any cell changing is
    // placed again.
    int cursor_row = 0;
    int cursor_column = 0;
};

// Bytes that prepare the terminal: autowrap off, cursor hidden, colours reset.
std::string terminal_setup_sequence();
// Appends the bytes that make the terminal show the model (cells, bells,
// cursor position, shape and visibility) and records them as shown; the
// model's pending bells are taken.
void render_screen(RendererState& renderer, ScreenState& screen, std::string& out);
// Forgets what the terminal shows, so the next frame redraws everything.
void invalidate_renderer(RendererState& renderer);
// Bytes that hand the terminal back at the end: colours reset, autowrap on,
// cursor shown in its default shape, and the terminal's cursor on the line
// after the model's last written line (scrolling when that is past the
// terminal's last row), so a shell prompt lands below the screen content.
std::string hand_back_sequence(const RendererState& renderer, const ScreenState& screen,
                               int terminal_rows);

}  // namespace kestrune
