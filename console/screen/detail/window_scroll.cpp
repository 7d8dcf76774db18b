#include "console/screen/detail/window_scroll.h"

#include <array>

#include "console/screen/sent_sequences.h"

namespace kestrune {
namespace {

using Row = std::array<Cell, screen_columns>;

bool has_text(const Row& row) {
    for (const Cell& cell : row) {
        if (!is_blank(cell)) return true;
    }
    return false;
}

// Rows of the window with text that the terminal shows `count` rows lower.
int rows_matching(const ScreenState& screen, const ShownCells& shown,
                  const std::array<bool, window_bottom>& text, int count) {
    int matching = 0;
    for (int row = 0; row + count < window_bottom; ++row) {
        if (text[row] && same_cells(screen.cells[row], shown[row + count])) ++matching;
    }
    return matching;
}

// The scroll that matches the most rows with text, if it beats none. A
// frame that changes one row of the window (typing) is no scroll: it costs
// one comparison per row.
int best_scroll(const ScreenState& screen, const ShownCells& shown) {
    int changed = 0;
    for (int row = 0; row < window_bottom; ++row) {
        changed += !same_cells(screen.cells[row], shown[row]);
    }
    if (changed < 2) return 0;
    std::array<bool, window_bottom> text{};
    for (int row = 0; row < window_bottom; ++row) text[row] = has_text(screen.cells[row]);
    int best = 0;
    int best_matching = rows_matching(screen, shown, text, 0);
    for (int count = 1; count < window_bottom; ++count) {
        const int matching = rows_matching(screen, shown, text, count);
        if (matching > best_matching) {
            best = count;
            best_matching = matching;
        }
    }
    return best;
}

void scroll_window(const ScreenState& screen, ShownCells& shown, TerminalState& terminal,
                   std::string& out, CursorPath& path, int count) {
    // The new rows come in blank in the colours in force.
    const Cell blank = blank_cell(screen.mode);
    append_pen(terminal, out, colours_of(blank));
    out += sent::csi;
    out += "1;" + std::to_string(window_bottom) + sent::scroll_region;
    out += sent::cursor_home;
    out += sent::csi;
    if (count != 1) out += std::to_string(count);
    out += sent::delete_rows;
    out += sent::whole_scroll_region;
    // Setting the region homes the cursor on most terminals, not on all.
    terminal.row = 0;
    terminal.column = 0;
    for (int row = 0; row < window_bottom; ++row) {
        if (row + count < window_bottom) {
            shown[row] = shown[row + count];
        } else {
            shown[row].fill(Cell{' ', blank.foreground, blank.background});
        }
    }
    path.add(1, 1, screen_columns);
    path.add(window_bottom, 1, screen_columns);
}

}  // namespace

bool paint_window_scroll(const ScreenState& screen, ShownCells& shown, TerminalState& terminal,
                         std::string& out, CursorPath& path) {
    // The rows that come in are blanked by the terminal.
    if (!terminal.erase_paints_background) return false;
    const int count = best_scroll(screen, shown);
    if (count == 0) return false;
    // Both ways tried on copies; the shorter wins.
    ShownCells plain_shown = shown;
    TerminalState plain_terminal = terminal;
    std::string plain;
    CursorPath plain_path;
    paint_cells(screen, plain_shown, plain_terminal, plain, plain_path);

    ShownCells scrolled_shown = shown;
    TerminalState scrolled_terminal = terminal;
    std::string scrolled;
    CursorPath scrolled_path;
    scroll_window(screen, scrolled_shown, scrolled_terminal, scrolled, scrolled_path, count);
    paint_cells(screen, scrolled_shown, scrolled_terminal, scrolled, scrolled_path);
    if (scrolled.size() >= plain.size()) return false;
    scroll_window(screen, shown, terminal, out, path, count);
    return true;
}

}  // namespace kestrune
