// The writing rules of the text screen, applied to the ScreenState model.
#include "console/screen/screen.h"

#include <algorithm>

#include "console/errors/run_error.h"

namespace kestrune {
namespace {

using Row = std::array<Cell, screen_columns>;

Row& row_cells(ScreenState& screen, int row) {
    return screen.cells[row - 1];
}

void fill_row(ScreenState& screen, int row, Cell cell) {
    row_cells(screen, row).fill(cell);
}

// Row 25: blank, or the ten function-key labels of eight columns each. No
// texts are assigned to the keys, so each label is just the key's number.
void draw_bottom_row(ScreenState& screen) {
    const Cell blank = blank_cell(screen.mode);
    fill_row(screen, screen_rows, blank);
    if (!screen.key_legend) return;
    Row& row = row_cells(screen, screen_rows);
    for (int key = 1; key <= 10; ++key) {
        const std::string number = std::to_string(key);
        const int first = (key - 1) * 8;
        for (std::size_t i = 0; i < number.size(); ++i) {
            row[first + i] =
                Cell{static_cast<std::uint8_t>(number[i]), blank.foreground, blank.background};
        }
    }
}

void home_cursor(ScreenState& screen) {
    screen.row = 1;
    screen.column = 1;
}

// Rows 1 to 24 move up one row; row 1 is lost, row 24 comes in blank and
// row 25 stays where it is.
void scroll_window(ScreenState& screen) {
    std::move(screen.cells.begin() + 1, screen.cells.begin() + window_bottom, screen.cells.begin());
    fill_row(screen, window_bottom, blank_cell(screen.mode));
}

void tab(ScreenState& screen) {
    // Blanks up to the next tab stop: columns 9, 17, ..., 73, or 81.
    do {
        write_glyph(screen, ' ');
    } while ((screen.column - 1) % 8 != 0);
}

// Codes 28 to 31 move the cursor without writing and never scroll. A cursor
// in the column-81 state stands on column 80 for these moves.
void cursor_right(ScreenState& screen) {
    if (screen.column < screen_columns) {
        ++screen.column;
    } else if (screen.row >= window_bottom) {
        screen.column = screen_columns;
    } else {
        ++screen.row;
        screen.column = 1;
    }
}

void cursor_left(ScreenState& screen) {
    if (screen.column > 1) {
        screen.column = std::min(screen.column, screen_columns) - 1;
    } else if (screen.row != 1 && screen.row != screen_rows) {
        --screen.row;
        screen.column = screen_columns;
    }
}

void cursor_up(ScreenState& screen) {
    if (screen.row != 1 && screen.row != screen_rows) --screen.row;
}

void cursor_down(ScreenState& screen) {
    if (screen.row < window_bottom) ++screen.row;
}

}  // namespace

Cell blank_cell(ScreenMode mode) {
    const std::uint8_t foreground = mode == ScreenMode::text ? colour_light_grey : colour_white;
    return Cell{' ', foreground, colour_black};
}

void set_screen_mode(ScreenState& screen, ScreenMode mode) {
    if (mode == screen.mode) return;
    screen.mode = mode;
    for (int row = 1; row < screen_rows; ++row) fill_row(screen, row, blank_cell(mode));
    draw_bottom_row(screen);
    home_cursor(screen);
}

void clear_screen(ScreenState& screen) {
    for (int row = 1; row <= window_bottom; ++row) fill_row(screen, row, blank_cell(screen.mode));
    draw_bottom_row(screen);
    home_cursor(screen);
}

void locate(ScreenState& screen, int row, int column) {
    const int last_row = screen.key_legend ? window_bottom : screen_rows;
    if (row < 1 || row > last_row || column < 1 || column > screen_columns) {
        raise_error(err_illegal_function_call);
    }
    screen.row = row;
    screen.column = column;
}

void print_text(ScreenState& screen, std::string_view text) {
    // The fit rule judges the whole text once: a text that does not fit in
    // the rest of the row starts on a fresh one.
    const std::size_t free_columns = screen_columns - (screen.column - 1);
    if ((text.size() > free_columns || text.size() >= 256) && screen.column != 1) new_line(screen);
    for (char c : text) write_character(screen, static_cast<std::uint8_t>(c));
}

void print_line(ScreenState& screen, std::string_view text) {
    print_text(screen, text);
    new_line(screen);
}

void write_character(ScreenState& screen, std::uint8_t code) {
    switch (code) {
        case 7:
            beep(screen);
            break;
        case 9:
            tab(screen);
            break;
        case 10:
        case 13:
            new_line(screen);
            break;
        case 11:
            home_cursor(screen);
            break;
        case 12:
            clear_screen(screen);
            break;
        case 28:
            cursor_right(screen);
            break;
        case 29:
            cursor_left(screen);
            break;
        case 30:
            cursor_up(screen);
            break;
        case 31:
            cursor_down(screen);
            break;
        default:
            // Every other code, controls included, is a glyph.
            write_glyph(screen, code);
            break;
    }
}

void write_glyph(ScreenState& screen, std::uint8_t code) {
    if (screen.column > screen_columns) new_line(screen);
    const Cell blank = blank_cell(screen.mode);
    row_cells(screen, screen.row)[screen.column - 1] =
        Cell{code, blank.foreground, blank.background};
    ++screen.column;
}

void new_line(ScreenState& screen) {
    screen.column = 1;
    if (screen.row < window_bottom) {
        ++screen.row;
        return;
    }
    // From row 24, or from row 25 where only locate can put the cursor.
    scroll_window(screen);
    screen.row = window_bottom;
}

void beep(ScreenState& screen) {
    ++screen.pending_bells;
}

void set_key_legend(ScreenState& screen, bool shown) {
    screen.key_legend = shown;
    draw_bottom_row(screen);
}

std::string row_text(const ScreenState& screen, int row) {
    std::string text;
    text.reserve(screen_columns);
    for (const Cell& cell : screen.cells[row - 1]) text.push_back(static_cast<char>(cell.glyph));
    return text;
}

}  // namespace kestrune
