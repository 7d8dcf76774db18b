#include "console/screen/character_shift.h"

#include <algorithm>

namespace kestrune {
namespace {

using Row = std::array<Cell, screen_columns>;

// Beyond this a shift is a paste or a new line of text, drawn as it is.
constexpr int longest_shift = 32;

// How each cell of a row looks, by column - 1.
using RowLooks = std::array<std::uint32_t, screen_columns>;

RowLooks looks_of(const Row& row) {
    RowLooks looks{};
    std::transform(row.begin(), row.end(), looks.begin(), cell_look);
    return looks;
}

// Cells from `first` (1-based) that would look like the model's if the
// terminal's row moved by `offset` cells (positive: to the right).
int cells_lined_up(const RowLooks& want, const RowLooks& shown, int first, int offset) {
    const int begin = std::max(first, first + offset);
    const int end = std::min(screen_columns, screen_columns + offset);
    int lined_up = 0;
    for (int column = begin; column <= end; ++column) {
        lined_up += want[column - 1] == shown[column - offset - 1];
    }
    return lined_up;
}

// The TERM prefixes of the terminal families without ICH or DCH.
constexpr std::string_view without_character_shift[] = {"vt52", "vt100", "vt102"};

}  // namespace

std::vector<RowShift> row_shift_candidates(const Row& want_cells, const Row& shown_cells,
                                           int column, const CharacterShifts& shifts) {
    const RowLooks want = looks_of(want_cells);
    const RowLooks shown = looks_of(shown_cells);
    const int in_place = cells_lined_up(want, shown, column, 0);
    RowShift best_insert{column, 0, true};
    RowShift best_delete{column, 0, false};
    int insert_lined_up = in_place;
    int delete_lined_up = in_place;
    const int longest = std::min({longest_shift, screen_columns - column,
                                  std::max(shifts.longest_insert, shifts.longest_delete)});
    const int cells = screen_columns - column + 1;
    for (int count = 1; count <= longest; ++count) {
        const bool inserts = count <= shifts.longest_insert;
        const bool deletes = count <= shifts.longest_delete;
        // A shift by count lines up at most the cells it keeps on the row,
        // fewer for every longer shift: once that cannot beat the best of
        // each way still open, no longer shift can (a key typed at the end
        // of a line stops here at once).
        const int to_beat = inserts && deletes ? std::min(insert_lined_up, delete_lined_up)
                            : inserts          ? insert_lined_up
                                               : delete_lined_up;
        if (cells - count <= to_beat) break;
        if (inserts) {
            const int inserted = cells_lined_up(want, shown, column, count);
            if (inserted > insert_lined_up) {
                insert_lined_up = inserted;
                best_insert.count = count;
            }
        }
        if (deletes) {
            const int deleted = cells_lined_up(want, shown, column, -count);
            if (deleted > delete_lined_up) {
                delete_lined_up = deleted;
                best_delete.count = count;
            }
        }
    }
    std::vector<RowShift> candidates;
    if (best_insert.count > 0) candidates.push_back(best_insert);
    if (best_delete.count > 0) candidates.push_back(best_delete);
    return candidates;
}

void append_row_shift(TerminalState& terminal, const Row& want, Row& shown, std::string& out,
                      const RowShift& shift) {
    const auto first = shown.begin() + (shift.column - 1);
    int blanks_from = shift.column;
    // Where the terminal blanks only the cells an insert moved, and fewer
    // than the count move, some of the cells that come in keep what they
    // showed: all of them are drawn again.
    const int moved = screen_columns - shift.column + 1 - shift.count;
    const bool blanks_unknown =
        shift.insert && terminal.shifts.insert_blanks_only_moved_cells && moved < shift.count;
    // Blanks written in insert mode are glyphs in the colours in force, not
    // erased cells.
    const bool written = shift.insert && terminal.shifts.insert_mode;
    if (written) {
        append_insert_blanks(terminal, out, shift.count);
        std::shift_right(first, shown.end(), shift.count);
    } else if (shift.insert) {
        append_insert_cells(out, shift.count);
        std::shift_right(first, shown.end(), shift.count);
    } else {
        append_delete_cells(out, shift.count);
        std::shift_left(first, shown.end(), shift.count);
        blanks_from = screen_columns - shift.count + 1;
    }
    // Recorded as the model's own cell where that looks the same, as after
    // an erase.
    for (int column = blanks_from; column < blanks_from + shift.count; ++column) {
        Cell& cell = shown[column - 1];
        cell = unknown_cell;
        if (blanks_unknown || !(terminal.erase_paints_background || written) || !terminal.pen) {
            continue;
        }
        const Cell blank{' ', terminal.pen->foreground, terminal.pen->background};
        cell = looks_same(want[column - 1], blank) ? want[column - 1] : blank;
    }
}

CharacterShifts character_shifts_by_name(std::string_view term) {
    const bool without =
        std::any_of(std::begin(without_character_shift), std::end(without_character_shift),
                    [&](std::string_view prefix) { return term.starts_with(prefix); });
    return without ? CharacterShifts{} : any_character_shifts;
}

CharacterShifts character_shifts_on_width(const CharacterShifts& shifts, int columns) {
    return columns == screen_columns ? shifts : CharacterShifts{};
}

}  // namespace kestrune
