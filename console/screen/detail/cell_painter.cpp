#include "console/screen/detail/cell_painter.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "console/screen/character_shift.h"
#include "console/screen/sent_sequences.h"
#include "console/text/glyphs.h"

namespace kestrune {
namespace {

using Row = std::array<Cell, screen_columns>;

// What an erase in these colours leaves in a cell, recorded as the model's
// own cell where that looks the same, so that `shown` equals the model once
// the terminal shows it.
Cell shown_after_erase(const Cell& wanted, Colours colours) {
    const Cell blank{' ', colours.foreground, colours.background};
    return looks_same(wanted, blank) ? wanted : blank;
}

// One row being painted. Columns count from 1.
struct RowPainter {
    int row;
    const Row& want;
    Row& shown;
    TerminalState& terminal;
    std::string& out;
    CursorPath& path;

    const Cell& wanted(int column) const { return want[column - 1]; }
    bool changed(int column) const { return !looks_same(want[column - 1], shown[column - 1]); }

    // Drawing the cells on the way again, where they are plain characters in
    // the colours in force, is shorter than a move of a column or two.
    bool can_pass_over(int first, int last) const {
        for (int column = first; column <= last; ++column) {
            const Cell& cell = wanted(column);
            if (changed(column) || !is_narrow_everywhere(cp437_to_unicode(cell.glyph)) ||
                terminal.pen != colours_of(cell)) {
                return false;
            }
        }
        return true;
    }

    void move_to(int column) {
        const int from = terminal.column;
        if (terminal.row == row && from != 0 && from < column &&
            static_cast<std::size_t>(column - from) < cursor_move(terminal, row, column).size() &&
            can_pass_over(from, column - 1)) {
            for (int passed = from; passed < column; ++passed) {
                append_glyph(terminal, out, wanted(passed).glyph);
            }
            path.add(row, from, column);
            return;
        }
        append_move(terminal, out, row, column);
    }

    void draw(int column) {
        move_to(column);
        append_pen(terminal, out, colours_of(wanted(column)));
        append_glyph(terminal, out, wanted(column).glyph);
        shown[column - 1] = wanted(column);
        path.add(row, column, std::min(column + 1, screen_columns));
    }

    void record_blanks(int first, int last, Colours colours) {
        for (int column = first; column <= last; ++column) {
            shown[column - 1] = shown_after_erase(wanted(column), colours);
        }
        path.add(row, first, first);
    }

    void erase_cells(int column, int count) {
        const Colours colours = colours_of(wanted(column));
        append_move(terminal, out, row, column);
        append_pen(terminal, out, colours);
        append_erase_cells(out, count);
        record_blanks(column, column + count - 1, colours);
    }

    void erase_to_end(int column) {
        const Colours colours = colours_of(wanted(column));
        append_move(terminal, out, row, column);
        append_pen(terminal, out, colours);
        append_erase_to_row_end(out);
        record_blanks(column, screen_columns, colours);
    }
};

int digit_count(int value) {
    return static_cast<int>(std::to_string(value).size());
}

// The last column of the run of blanks in one colour pair from `column`,
// not past `last`.
int blank_run_end(const RowPainter& painter, int column, int last) {
    const Colours colours = colours_of(painter.wanted(column));
    int end = column;
    while (end < last && is_blank(painter.wanted(end + 1)) &&
           colours_of(painter.wanted(end + 1)) == colours) {
        ++end;
    }
    return end;
}

// Draws the changed cells from first to last. A run of n blanks costs n
// bytes; ECH costs 3 or more and leaves the cursor at the run's start, so
// inside a run it pays only when the move past the blanks is paid too.
void paint_run(RowPainter& painter, int first, int last) {
    int column = first;
    while (column <= last) {
        if (is_blank(painter.wanted(column)) && painter.terminal.erase_paints_background) {
            const int end = blank_run_end(painter, column, last);
            const int count = end - column + 1;
            const int erase_cost = 3 + (count == 1 ? 0 : digit_count(count));
            const int threshold = end == last ? erase_cost : 2 * erase_cost;
            if (count > threshold) {
                painter.erase_cells(column, count);
                column = end + 1;
                continue;
            }
        }
        painter.draw(column);
        ++column;
    }
}

// The first column from which the row is blank in one colour pair up to
// column 80; 81 when its last cell is not blank.
int blank_tail_start(const Row& want) {
    int start = screen_columns + 1;
    const Cell& last = want[screen_columns - 1];
    while (start > 1 && is_blank(want[start - 2]) &&
           colours_of(want[start - 2]) == colours_of(last)) {
        --start;
    }
    return start;
}

void paint_changed_runs(RowPainter& painter, int from, int last_column, bool may_erase_tail);

// Whether erasing from `column` to the end of the row is shorter than
// drawing the changed cells there one by one (found by drawing them into a
// scratch copy).
bool erase_to_end_is_shorter(const RowPainter& painter, int column) {
    Row shown = painter.shown;
    TerminalState terminal = painter.terminal;
    std::string drawn;
    CursorPath path;
    RowPainter trial{painter.row, painter.want, shown, terminal, drawn, path};
    paint_changed_runs(trial, column, screen_columns, false);

    TerminalState erase_state = painter.terminal;
    std::string erased;
    append_move(erase_state, erased, painter.row, column);
    append_pen(erase_state, erased, colours_of(painter.want[column - 1]));
    append_erase_to_row_end(erased);
    return erased.size() < drawn.size();
}

void paint_changed_runs(RowPainter& painter, int from, int last_column, bool may_erase_tail) {
    const int tail = may_erase_tail && painter.terminal.erase_paints_background
                         ? blank_tail_start(painter.want)
                         : screen_columns + 1;
    int column = from;
    while (column <= last_column) {
        if (!painter.changed(column)) {
            ++column;
            continue;
        }
        if (column >= tail && erase_to_end_is_shorter(painter, column)) {
            painter.erase_to_end(column);
            return;
        }
        int end = column;
        while (end < last_column && painter.changed(end + 1)) ++end;
        paint_run(painter, column, end);
        column = end + 1;
    }
}

struct Position {
    int row;
    int column;
};

// One way of showing a row, tried on copies.
struct RowTrial {
    Row shown;
    TerminalState terminal;
    std::string out;
    CursorPath path;
};

RowTrial paint_row_trial(const Row& want, int row, const Row& shown, const TerminalState& terminal,
                         const std::optional<RowShift>& shift) {
    RowTrial trial{shown, terminal, {}, {}};
    if (shift) {
        append_move(trial.terminal, trial.out, row, shift->column);
        append_row_shift(trial.terminal, want, trial.shown, trial.out, *shift);
    }
    RowPainter painter{row, want, trial.shown, trial.terminal, trial.out, trial.path};
    paint_changed_runs(painter, 1, screen_columns, true);
    return trial;
}

// The first column from `first` on where the row shows another cell than
// the model's; 81 when there is none. Rows equal cell for cell, the usual
// case, are passed by whole.
int first_changed_column_from(const Row& want, const Row& shown, int first) {
    if (same_cells(want, shown)) return screen_columns + 1;
    int column = first;
    while (column <= screen_columns && looks_same(want[column - 1], shown[column - 1])) ++column;
    return column;
}

// Shows the row by a shift of its cells where the terminal takes one and
// that is shorter than drawing the cells in place; returns whether it did.
bool paint_shifted_row(const Row& want, int row, Row& shown, TerminalState& terminal,
                       std::string& out, CursorPath& path) {
    if (terminal.shifts.longest_insert == 0 && terminal.shifts.longest_delete == 0) return false;
    const int first = first_changed_column_from(want, shown, 1);
    if (first >= screen_columns) return false;
    const std::vector<RowShift> candidates =
        row_shift_candidates(want, shown, first, terminal.shifts);
    if (candidates.empty()) return false;
    const RowTrial plain = paint_row_trial(want, row, shown, terminal, std::nullopt);
    std::optional<RowTrial> best;
    for (const RowShift& shift : candidates) {
        RowTrial trial = paint_row_trial(want, row, shown, terminal, shift);
        const std::size_t to_beat = best ? best->out.size() : plain.out.size();
        if (trial.out.size() < to_beat) best = std::move(trial);
    }
    if (!best) return false;
    shown = best->shown;
    terminal = best->terminal;
    out += best->out;
    path.add_shift(row, first);
    return true;
}

// Where the blanks in one colour pair that run to the bottom-right cell
// begin; row 26 when that cell is not blank. Rows of spaces in that pair,
// the usual tail, are passed by whole.
Position blank_screen_tail(const ScreenState& screen) {
    const Cell& last = screen.cells[screen_rows - 1][screen_columns - 1];
    if (!is_blank(last)) return Position{screen_rows + 1, 1};
    Row spaces;
    spaces.fill(Cell{' ', last.foreground, last.background});
    for (int row = screen_rows; row >= 1; --row) {
        const Row& cells = screen.cells[row - 1];
        if (same_cells(cells, spaces)) continue;
        int column = screen_columns;
        while (column >= 1 && is_blank(cells[column - 1]) &&
               colours_of(cells[column - 1]) == colours_of(last)) {
            --column;
        }
        if (column >= 1) {
            return column == screen_columns ? Position{row + 1, 1} : Position{row, column + 1};
        }
    }
    return Position{1, 1};
}

// The first changed cell at or after the position; row 26 when there is
// none.
Position first_change_from(const ScreenState& screen, const ShownCells& shown, Position from) {
    for (int row = from.row; row <= screen_rows; ++row) {
        const int first = row == from.row ? from.column : 1;
        const int column = first_changed_column_from(screen.cells[row - 1], shown[row - 1], first);
        if (column <= screen_columns) return Position{row, column};
    }
    return Position{screen_rows + 1, 1};
}

// Rows with a changed cell at or after the position.
int changed_rows_from(const ScreenState& screen, const ShownCells& shown, Position from) {
    int rows = 0;
    for (int row = from.row; row <= screen_rows; ++row) {
        const int first = row == from.row ? from.column : 1;
        rows += first_changed_column_from(screen.cells[row - 1], shown[row - 1], first) <=
                screen_columns;
    }
    return rows;
}

}  // namespace

void CursorPath::add_shift(int row, int column) {
    if (shifted_rows == 0 || row < shift_top) {
        shift_top = row;
        shift_column = column;
    }
    shift_bottom = std::max(shift_bottom, row);
    ++shifted_rows;
}

void CursorPath::add(int row, int first_column, int last_column) {
    if (!any) {
        *this = CursorPath{true, row, row, first_column, last_column};
        return;
    }
    top = std::min(top, row);
    bottom = std::max(bottom, row);
    left = std::min(left, first_column);
    right = std::max(right, last_column);
}

void paint_cells(const ScreenState& screen, ShownCells& shown, TerminalState& terminal,
                 std::string& out, CursorPath& path) {
    // Most frames change a cell or two: rows equal cell for cell are passed
    // by at once.
    if (std::memcmp(screen.cells.data(), shown.data(), sizeof shown) == 0) return;
    // Changes on two rows or more of the screen's blank tail: one erase to
    // the end of the screen takes them all.
    int rows_changed = 0;
    for (int row = 0; row < screen_rows; ++row)
        rows_changed += !same_cells(screen.cells[row], shown[row]);
    const Position tail = rows_changed < 2
                              ? Position{screen_rows + 1, 1}
                              : first_change_from(screen, shown, blank_screen_tail(screen));
    const bool erase_tail = terminal.erase_paints_background && tail.row <= screen_rows &&
                            changed_rows_from(screen, shown, tail) >= 2;
    const int last_row = erase_tail ? tail.row : screen_rows;
    for (int row = 1; row <= last_row; ++row) {
        if (same_cells(screen.cells[row - 1], shown[row - 1])) continue;
        const bool tail_row = erase_tail && row == tail.row;
        if (!tail_row &&
            paint_shifted_row(screen.cells[row - 1], row, shown[row - 1], terminal, out, path)) {
            continue;
        }
        RowPainter painter{row, screen.cells[row - 1], shown[row - 1], terminal, out, path};
        paint_changed_runs(painter, 1, tail_row ? tail.column - 1 : screen_columns, !tail_row);
    }
    if (!erase_tail) return;
    const Cell& blank = screen.cells[tail.row - 1][tail.column - 1];
    append_move(terminal, out, tail.row, tail.column);
    append_pen(terminal, out, colours_of(blank));
    append_erase_to_screen_end(out);
    for (int index = (tail.row - 1) * screen_columns + tail.column - 1;
         index < screen_rows * screen_columns; ++index) {
        const int row = index / screen_columns;
        const int column = index % screen_columns;
        shown[row][column] = shown_after_erase(screen.cells[row][column], colours_of(blank));
    }
    path.add(tail.row, tail.column, tail.column);
}

void paint_cursor_move(const ScreenState& screen, ShownCells& shown, TerminalState& terminal,
                       std::string& out, CursorPath& path, int row, int column) {
    RowPainter painter{row, screen.cells[row - 1], shown[row - 1], terminal, out, path};
    painter.move_to(column);
}

void paint_erased_screen(const ScreenState& screen, ShownCells& shown, TerminalState& terminal,
                         std::string& out, CursorPath& path) {
    path.add(1, 1, screen_columns);
    path.add(screen_rows, 1, screen_columns);
    if (!terminal.erase_paints_background) {
        // Erased in the default colours: every cell is drawn afterwards, so
        // it is recorded as nothing the model can hold.
        out += sent::default_colours;
        out += sent::erase_screen;
        terminal.pen.reset();
        for (auto& row : shown) row.fill(unknown_cell);
        return;
    }
    const Cell blank = blank_cell(screen.mode);
    append_pen(terminal, out, colours_of(blank));
    out += sent::erase_screen;
    for (int row = 0; row < screen_rows; ++row) {
        for (int column = 0; column < screen_columns; ++column) {
            shown[row][column] = shown_after_erase(screen.cells[row][column], colours_of(blank));
        }
    }
}

}  // namespace kestrune
