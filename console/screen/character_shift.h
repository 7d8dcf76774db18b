// An insert or a delete in the middle of a row shown as a shift of the row's
// cells in the terminal: CSI n @ (ICH) moves the cells from the cursor to the
// row's end n cells right, CSI n P (DCH) n cells left, so that only the cells
// new to the row need drawing. A line over several rows shifts each row; the
// cell that crosses a row's end is drawn like any other changed cell.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/screen.h"
#include "console/screen/sequences.h"

namespace kestrune {

// A cell the terminal shows but the renderer cannot tell: it never looks
// the same as a cell of the model, so it is always drawn again.
inline constexpr Cell unknown_cell{' ', 0xFF, 0xFF};

struct RowShift {
    int column;   // 1 to 79: where the shift starts
    int count;    // cells moved over
    bool insert;  // true: to the right (ICH); false: to the left (DCH)
};

// The shifts worth a trial for a row whose first changed cell is `column`:
// the best insert and the best delete the terminal takes, each only when it
// lines up more cells of the terminal's row with the model's than the row
// has in place.
std::vector<RowShift> row_shift_candidates(const std::array<Cell, screen_columns>& want,
                                           const std::array<Cell, screen_columns>& shown,
                                           int column, const CharacterShifts& shifts);
// Sends the shift with the cursor on its row and column, and moves the
// terminal's cells in `shown` as the terminal moves them. The blanks that
// come in take the colours in force where erases paint the background or
// they are written in insert mode (the cursor then stands after them);
// elsewhere, and where the terminal leaves them as they were, they are
// recorded as unknown.
void append_row_shift(TerminalState& terminal, const std::array<Cell, screen_columns>& want,
                      std::array<Cell, screen_columns>& shown, std::string& out,
                      const RowShift& shift);

// The shifts of a terminal whose name terminfo does not know, told by the
// name: the VT100 and VT102 families, and the VT52, have none (the VT102
// inserts only through its insert mode); every other takes any count.
CharacterShifts character_shifts_by_name(std::string_view term);
// The shifts on a terminal `columns` wide: a shift runs to the terminal's
// right edge, so only where that is the screen's own, column 80, does the
// record know every cell it moves. A terminal that reports no width (0) is
// not known to be 80 wide.
CharacterShifts character_shifts_on_width(const CharacterShifts& shifts, int columns);

}  // namespace kestrune
