// Shows the screen model on an xterm-style terminal: a scroll of the text
// window (console/screen/detail/window_scroll.h), the cells through the
// cell painter (console/screen/detail/cell_painter.h), then the bells and the cursor.
//
// Besides the moves, colours and erases of the cells, it sets autowrap, the
// cursor's visibility and shape, rings the bell, and at the hand-back erases
// below the cursor in the terminal's default colours: every sequence is in
// the one list of console/screen/sent_sequences.h. (The cursor's shape at
// start is given back by console/terminal.)
// Every glyph goes out as UTF-8, so no control byte other than ESC, BEL, BS,
// CR and LF ever reaches the terminal.
#include "console/screen/renderer.h"

#include <algorithm>
#include <string_view>

#include "console/screen/detail/cell_painter.h"
#include "console/screen/detail/window_scroll.h"
#include "console/screen/sent_sequences.h"

namespace kestrune {
namespace {

std::string_view cursor_shape_sequence(const RendererState& renderer, CursorShape shape) {
    // DECSCUSR has no half block; a block is the nearest.
    if (renderer.linux_console) {
        return shape == CursorShape::underline ? sent::linux_underline_cursor
                                               : sent::linux_lower_half_cursor;
    }
    return shape == CursorShape::underline ? sent::underline_cursor : sent::block_cursor;
}

// Whether the cursor's path stayed on its row between where it stood and
// where it stands now: it then only moves along with the drawing, as it does
// while typing, and need not be hidden.
bool path_stays_between(const CursorPath& path, const TerminalState& before, int row, int column) {
    if (!path.any) return true;
    // A single cell where it stood or stands: an erase there, or a glyph
    // drawn on its last cell before it moves on.
    const bool one_cell = path.top == path.bottom && path.left == path.right;
    if (one_cell && path.top == row && path.left == column) return true;
    if (one_cell && path.top == before.row && path.left == before.column) return true;
    if (before.row != row || before.column == 0) return false;
    return path.top == row && path.bottom == row && path.left >= std::min(before.column, column) &&
           path.right <= std::max(before.column, column);
}

// Whether the rows shown by a shift of their cells are the edited line from
// the cursor on: adjacent rows, the first shifted at or after where the
// cursor stood or stands. Their drawing then stays with the line, in the
// same write, as the cursor comes back, and the cursor need not be hidden.
bool shifts_follow_cursor(const CursorPath& path, const TerminalState& before, int row,
                          int column) {
    if (path.shifted_rows == 0) return true;
    if (before.row == 0 || before.column == 0) return false;
    if (path.shift_bottom - path.shift_top + 1 != path.shifted_rows) return false;
    const auto earlier = std::min(std::pair{before.row, before.column}, std::pair{row, column});
    const auto later_row = std::max(before.row, row);
    return std::pair{path.shift_top, path.shift_column} >= earlier &&
           path.shift_top <= later_row + 1;
}

// The cursor stays visible: it is hidden for the frame only when the frame
// draws away from it; shape and visibility are sent when they change.
void finish_with_visible_cursor(RendererState& renderer, const ScreenState& screen,
                                const TerminalState& before, const CursorPath& path,
                                const std::string& body, std::string& out) {
    const int row = renderer.terminal.row;
    const int column = renderer.terminal.column;
    const bool hide_first =
        renderer.cursor_visible != false && (!path_stays_between(path, before, row, column) ||
                                             !shifts_follow_cursor(path, before, row, column));
    if (hide_first) out += sent::cursor_hidden;
    out += body;
    if (renderer.cursor_shape != screen.cursor_shape) {
        out += cursor_shape_sequence(renderer, screen.cursor_shape);
        renderer.cursor_shape = screen.cursor_shape;
    }
    if (hide_first || renderer.cursor_visible != true) out += sent::cursor_shown;
    renderer.cursor_visible = true;
}

void finish_with_hidden_cursor(RendererState& renderer, FrameKind kind, const std::string& body,
                               std::string& out) {
    if (renderer.cursor_visible != false) {
        // Held back: nothing else would be sent.
        if (body.empty() && kind == FrameKind::may_hold_hide && renderer.cursor_visible) return;
        out += sent::cursor_hidden;
        renderer.cursor_visible = false;
    }
    out += body;
}

void append_cursor_position(std::string& out, int row, int column) {
    out += sent::csi;
    out += std::to_string(row) + ';' + std::to_string(column) + sent::cursor_position;
}

// The changes of one frame, tried on copies of what the terminal shows.
struct FrameTrial {
    ShownCells shown;
    TerminalState terminal;
    std::string body;
    CursorPath path;
    bool saved = false;  // the frame saved the cursor's place
};

// The scroll, the cells, the bells and, for a visible cursor, the move to
// its cell. With `save`, the cursor is saved where a move leaves that cell,
// so that the way back may be a restore.
FrameTrial paint_frame(const ScreenState& screen, const FrameTrial& start, bool save) {
    FrameTrial trial = start;
    // A cursor in the column-81 state is shown on the last glyph's cell.
    const std::pair target{screen.row, std::min(screen.column, screen_columns)};
    if (save) trial.terminal.save_at = target;
    paint_window_scroll(screen, trial.shown, trial.terminal, trial.body, trial.path);
    paint_cells(screen, trial.shown, trial.terminal, trial.body, trial.path);
    trial.body.append(static_cast<std::size_t>(std::max(screen.pending_bells, 0)), sent::bell);
    if (screen.cursor_visible) {
        paint_cursor_move(screen, trial.shown, trial.terminal, trial.body, trial.path, target.first,
                          target.second);
    }
    trial.saved = trial.terminal.saved.has_value();
    // The saved place is not relied on past the frame.
    trial.terminal.save_at.reset();
    trial.terminal.saved.reset();
    return trial;
}

}  // namespace

std::string terminal_setup_sequence() {
    // Autowrap off: a glyph in the bottom-right cell must not scroll.
    return std::string(sent::autowrap_off) + std::string(sent::cursor_hidden) +
           std::string(sent::default_colours);
}

void render_screen(RendererState& renderer, ScreenState& screen, std::string& out, FrameKind kind) {
    FrameTrial start{renderer.shown, renderer.terminal, {}, {}};
    if (!renderer.valid) {
        TerminalState fresh;
        fresh.erase_paints_background = renderer.terminal.erase_paints_background;
        fresh.shifts = renderer.terminal.shifts;
        start.terminal = fresh;
        renderer.cursor_visible.reset();
        renderer.cursor_shape.reset();
        paint_erased_screen(screen, start.shown, start.terminal, start.body, start.path);
        renderer.valid = true;
    }
    const TerminalState before = start.terminal;
    FrameTrial frame = paint_frame(screen, start, screen.cursor_visible);
    if (frame.saved) {
        FrameTrial plain = paint_frame(screen, start, false);
        if (plain.body.size() <= frame.body.size()) frame = std::move(plain);
    }
    screen.pending_bells = 0;
    renderer.shown = frame.shown;
    renderer.terminal = frame.terminal;
    if (!screen.cursor_visible) {
        finish_with_hidden_cursor(renderer, kind, frame.body, out);
        return;
    }
    finish_with_visible_cursor(renderer, screen, before, frame.path, frame.body, out);
}

void invalidate_renderer(RendererState& renderer) {
    renderer.valid = false;
}

std::string hand_back_sequence(const RendererState& renderer, const ScreenState& screen,
                               int terminal_rows) {
    std::string out{sent::default_colours};
    out += sent::autowrap_on;
    // Insert mode lasts only within a frame; a frame cut short by a signal
    // may have left it on.
    if (renderer.terminal.shifts.insert_mode) out += sent::insert_mode_off;
    out += sent::cursor_shown;
    // The line after the last one written: the cursor's own row when it
    // stands in column 1, else the row below it.
    const int target = screen.column == 1 ? screen.row : screen.row + 1;
    // From there down the rows are erased in the default colours (after
    // SGR 0), so that the shell writes on them as it did before the run,
    // not on black cells left by the screen.
    if (target <= terminal_rows) {
        append_cursor_position(out, target, 1);
        out += sent::erase_to_screen_end;
        return out;
    }
    // Past the terminal's last row. A window shorter than the screen shows
    // the cursor's row on its last row (drawing down to it scrolled the
    // terminal, and a shrinking terminal keeps the cursor's row in view), so
    // the line after it is one line feed from there, which scrolls the
    // content up above the prompt; more would push it out of view.
    append_cursor_position(out, terminal_rows, 1);
    if (screen.column != 1) out += "\r\n";
    out += sent::erase_to_screen_end;
    return out;
}

}  // namespace kestrune
