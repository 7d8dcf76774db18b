// Shows the screen model on a real terminal with xterm-style sequences. The
// renderer remembers what the terminal has (every cell, where its cursor
// stands, the colours in force, the cursor's shape and visibility) and sends
// only what changes, by the shortest sequences, as one string of bytes for
// one write. The emulated screen occupies the top-left 80x25 cells of the
// terminal.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "console/screen/screen.h"
#include "console/screen/sequences.h"

namespace kestrune {

struct RendererState {
    // What the terminal shows now; meaningless until `valid`.
    std::array<std::array<Cell, screen_columns>, screen_rows> shown{};
    bool valid = false;  // false: the next frame redraws everything
    TerminalState terminal;
    std::optional<bool> cursor_visible;  // nullopt: unknown
    std::optional<CursorShape> cursor_shape;
    bool linux_console = false;  // TERM=linux: cursor shapes by CSI ? n c
};

// How soon a hidden cursor must be hidden on the terminal too.
enum class FrameKind {
    // The program is about to wait: the terminal shows the model exactly.
    complete,
    // The program goes on at once: a frame that would only hide the cursor
    // sends nothing, so that a next frame showing it again in the same place
    // costs nothing either. A later frame sends the hide with whatever it
    // draws, or a complete frame sends it alone.
    may_hold_hide,
};

// Bytes that prepare the terminal: autowrap off, cursor hidden, colours reset.
std::string terminal_setup_sequence();
// Appends the bytes that make the terminal show the model (cells, bells,
// cursor position, shape and visibility) and records them as shown; the
// model's pending bells are taken.
void render_screen(RendererState& renderer, ScreenState& screen, std::string& out,
                   FrameKind kind = FrameKind::complete);
// Forgets what the terminal shows, so the next frame redraws everything:
// after a resize, a suspend or anything else that may have changed it.
void invalidate_renderer(RendererState& renderer);
// Bytes that hand the terminal back at the end: colours reset, autowrap on,
// insert mode off where the renderer uses it, cursor shown, and the
// terminal's cursor on the line after the model's last written line
// (scrolling when that is past the terminal's last row; in a window shorter
// than the screen, the line after the cursor's row, which the window shows on
// its last row), so a shell prompt lands below the screen content; from that
// line down the rows are erased in the terminal's default colours. The
// cursor's shape is the terminal back end's to give back
// (console/terminal/detail/terminal_modes.h).
std::string hand_back_sequence(const RendererState& renderer, const ScreenState& screen,
                               int terminal_rows);

}  // namespace kestrune
