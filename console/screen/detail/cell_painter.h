// The cells of one frame: compares the model with what the terminal shows and
// appends the glyphs and erases that make them agree, each placed by the
// shortest cursor move. Runs of blanks go out as an erase where that is
// shorter: to the end of the screen (ED), to the end of a row (EL) or a
// number of cells (ECH); an erase may also cover cells that show the same
// blanks already.
#pragma once

#include <array>
#include <cstring>
#include <string>

#include "console/screen/screen.h"
#include "console/screen/sequences.h"

namespace kestrune {

using ShownCells = std::array<std::array<Cell, screen_columns>, screen_rows>;

// Cells are three bytes without padding: rows compare as memory, which is
// what keeps a frame of one changed cell cheap.
static_assert(sizeof(Cell) == 3);
inline bool same_cells(const std::array<Cell, screen_columns>& a,
                       const std::array<Cell, screen_columns>& b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// The cells the terminal's cursor passed during a frame, as the rows and
// columns that enclose them; the rows shown by a shift of their cells are
// kept apart, as the rows and the column where the first of them shifts.
struct CursorPath {
    bool any = false;
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    int shifted_rows = 0;
    int shift_top = 0;
    int shift_bottom = 0;
    int shift_column = 0;  // where the row shift_top shifts
    void add(int row, int first_column, int last_column);
    void add_shift(int row, int column);
};

// Appends the changes and brings `shown` and `terminal` up to date.
void paint_cells(const ScreenState& screen, ShownCells& shown, TerminalState& terminal,
                 std::string& out, CursorPath& path);
// Moves the cursor to the cell, drawing plain characters on the way again
// where that is shorter than a move.
void paint_cursor_move(const ScreenState& screen, ShownCells& shown, TerminalState& terminal,
                       std::string& out, CursorPath& path, int row, int column);
// Erases the whole terminal in the mode's blank colours (the cursor's place
// becomes unknown) and records every cell as such a blank.
void paint_erased_screen(const ScreenState& screen, ShownCells& shown, TerminalState& terminal,
                         std::string& out, CursorPath& path);

}  // namespace kestrune
