// Shows the screen model on an xterm-style terminal.
//
// Sequences sent:
//   CSI row ; column H      place the cursor (CUP)
//   CSI 0 ; fg ; bg m       colours of the following cells (SGR), from a reset
//   CSI 0 m, CSI H, CSI 2J  reset colours, home, erase the terminal
//   CSI ? 7 l / CSI ? 7 h   autowrap off while running / on at the end
//   CSI ? 25 l / h          hide / show the cursor
//   CSI 4 SP q, CSI 2 SP q  underline / block cursor (DECSCUSR); 0: default
//   CSI ? 2 c, CSI ? 4 c    underline / lower half cursor on the Linux
//                           console, which has no DECSCUSR; ? 0 c: default
//   BEL                     the bell
// Every glyph goes out as UTF-8, so no control byte other than ESC, BEL and,
// at hand-back, CR LF ever reaches the terminal.
#include "console/screen/renderer.h"

#include <algorithm>
#include <optional>

#include "console/screen/glyphs.h"

namespace kestrune {
namespace {

constexpr const char* csi = "\x1b[";

void append_cursor_position(std::string& out, int row, int column) {
    out += csi;
    out += std::to_string(row);
    out += ';';
    out += std::to_string(column);
    out += 'H';
}

// The PC palette lists blue before red and cyan before brown; the ANSI one
// the other way round. Colours 8 to 15 are the bright halves of both.
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int foreground_parameter(std::uint8_t colour) {
    colour &= 15;
    return colour < 8 ? 30 + ansi_colour[colour] : 90 + ansi_colour[colour - 8];
}

int background_parameter(std::uint8_t colour) {
    colour &= 15;
    return colour < 8 ? 40 + ansi_colour[colour] : 100 + ansi_colour[colour - 8];
}

struct Colours {
    std::uint8_t foreground;
    std::uint8_t background;
    friend bool operator==(const Colours&, const Colours&) = default;
};

// Appends the cells that differ from what the terminal shows (all of them
// on a redraw), each run of neighbouring changed cells after its own CUP so
// that a glyph drawn at an unexpected width cannot shift the rest of the row.
// Returns whether anything was drawn.
bool draw_changed_cells(const RendererState& renderer, const ScreenState& screen, bool redraw,
                        std::string& out) {
    std::optional<Colours> pen;  // unknown at the start of every frame
    bool drew = false;
    for (int row = 0; row < screen_rows; ++row) {
        const auto& cells = screen.cells[row];
        const auto& shown = renderer.shown[row];
        auto changed = [&](int column) { return redraw || cells[column] != shown[column]; };
        int column = 0;
        while (column < screen_columns) {
            if (!changed(column)) {
                ++column;
                continue;
            }
            append_cursor_position(out, row + 1, column + 1);
            drew = true;
            for (; column < screen_columns && changed(column); ++column) {
                const Cell& cell = cells[column];
                const Colours colours{cell.foreground, cell.background};
                if (pen != colours) {
                    out += csi;
                    out += "0;";
                    out += std::to_string(foreground_parameter(colours.foreground));
                    out += ';';
                    out += std::to_string(background_parameter(colours.background));
                    out += 'm';
                    pen = colours;
                }
                append_utf8(out, cp437_to_unicode(cell.glyph));
            }
        }
    }
    return drew;
}

const char* cursor_shape_sequence(const RendererState& renderer, CursorShape shape) {
    // DECSCUSR has no half block; a block is the nearest.
    if (renderer.linux_console) return shape == CursorShape::underline ? "\x1b[?2c" : "\x1b[?4c";
    return shape == CursorShape::underline ? "\x1b[4 q" : "\x1b[2 q";
}

// Shape and visibility are sent only when they change, the position whenever
// the cursor moved or cells were drawn (drawing moves the terminal's cursor).
void update_cursor(RendererState& renderer, const ScreenState& screen, bool redraw, bool drew,
                   std::string& out) {
    if (!screen.cursor_visible) {
        if (redraw || renderer.cursor_visible) out += "\x1b[?25l";
        renderer.cursor_visible = false;
        return;
    }
    // A cursor in the column-81 state is shown on the last glyph's cell.
    const int row = screen.row;
    const int column = std::min(screen.column, screen_columns);
    const bool state_changed =
        redraw || !renderer.cursor_visible || renderer.cursor_shape != screen.cursor_shape;
    if (drew || state_changed || row != renderer.cursor_row || column != renderer.cursor_column) {
        append_cursor_position(out, row, column);
    }
    if (state_changed) {
        out += cursor_shape_sequence(renderer, screen.cursor_shape);
        out += "\x1b[?25h";
    }
    renderer.cursor_visible = true;
    renderer.cursor_shape = screen.cursor_shape;
    renderer.cursor_row = row;
    renderer.cursor_column = column;
}

}  // namespace

std::string terminal_setup_sequence() {
    // Autowrap off: a glyph in the bottom-right cell must not scroll.
    return "\x1b[?7l\x1b[?25l\x1b[0m";
}

void render_screen(RendererState& renderer, ScreenState& screen, std::string& out) {
    const bool redraw = !renderer.valid;
    if (redraw) out += "\x1b[0m\x1b[H\x1b[2J";
    const bool drew = draw_changed_cells(renderer, screen, redraw, out);
    renderer.shown = screen.cells;
    renderer.valid = true;
    out.append(static_cast<std::size_t>(std::max(screen.pending_bells, 0)), '\a');
    screen.pending_bells = 0;
    update_cursor(renderer, screen, redraw, drew, out);
}

void invalidate_renderer(RendererState& renderer) {
    renderer.valid = false;
}

std::string hand_back_sequence(const RendererState& renderer, const ScreenState& screen,
                               int terminal_rows) {
    std::string out = "\x1b[0m\x1b[?7h";
    out += renderer.linux_console ? "\x1b[?0c" : "\x1b[0 q";
    out += "\x1b[?25h";
    // The line after the last one written: the cursor's own row when it
    // stands in column 1, else the row below it.
    const int target = screen.column == 1 ? screen.row : screen.row + 1;
    if (target <= terminal_rows) {
        append_cursor_position(out, target, 1);
        return out;
    }
    // Past the terminal's last row: line feeds from there scroll the
    // terminal so that the screen content stays in view above the prompt.
    append_cursor_position(out, terminal_rows, 1);
    for (int row = terminal_rows; row < target; ++row) out += "\r\n";
    return out;
}

}  // namespace kestrune
