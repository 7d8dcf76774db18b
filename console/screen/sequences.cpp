#include "console/screen/sequences.h"

#include <algorithm>

#include "console/screen/sent_sequences.h"
#include "console/text/glyphs.h"

namespace kestrune {
namespace {

const std::string csi{sent::csi};
const std::string save_cursor{sent::save_cursor};
const std::string restore_cursor{sent::restore_cursor};

// CSI with a count parameter that is left out when it is 1, the default.
std::string counted(int count, char final) {
    std::string out = csi;
    if (count != 1) out += std::to_string(count);
    out += final;
    return out;
}

std::string repeated(std::string_view unit, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += unit;
    return out;
}

const std::string& shorter(const std::string& a, const std::string& b) {
    return b.size() < a.size() ? b : a;
}

std::string absolute_position(int row, int column) {
    std::string out = csi;
    if (row != 1) out += std::to_string(row);
    if (column != 1) {
        out += ';';
        out += std::to_string(column);
    }
    out += sent::cursor_position;
    return out;
}

// LF moves straight down because output processing (OPOST) is off, so no CR
// is added. RI is never sent on the top row, where it would scroll.
std::string vertical_move(int from, int to) {
    if (to > from) return shorter(repeated("\n", to - from), counted(to - from, sent::cursor_down));
    if (to < from)
        return shorter(repeated(sent::reverse_index, from - to),
                       counted(from - to, sent::cursor_up));
    return {};
}

// Within the row the cursor stands on; `from` is 0 when the column is not
// known, and then only CR and CHA reach a column.
std::string horizontal_move(int from, int to) {
    if (from == to) return {};
    std::string best = counted(to, sent::cursor_to_column);
    std::string from_start = "\r";
    if (to > 1) from_start += counted(to - 1, sent::cursor_right);
    best = shorter(best, from_start);
    if (from == 0) return best;
    if (to < from) {
        best = shorter(best, repeated("\b", from - to));
        return shorter(best, counted(from - to, sent::cursor_left));
    }
    return shorter(best, counted(to - from, sent::cursor_right));
}

// The PC palette lists blue before red and cyan before brown; the ANSI one
// the other way round. Colours 8 to 15 are the bright halves of both.
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int ansi_foreground(std::uint8_t colour) {
    colour &= 15;
    return colour < 8 ? 30 + ansi_colour[colour] : 90 + ansi_colour[colour - 8];
}

int ansi_background(std::uint8_t colour) {
    colour &= 15;
    return colour < 8 ? 40 + ansi_colour[colour] : 100 + ansi_colour[colour - 8];
}

}  // namespace

bool is_narrow_everywhere(char32_t character) {
    return character >= 0x20 && character < 0x7F;
}

std::string cursor_move(const TerminalState& terminal, int row, int column) {
    if (terminal.row == row && terminal.column == column) return {};
    std::string best = absolute_position(row, column);
    if (terminal.saved && terminal.saved->row == row && terminal.saved->column == column) {
        best = restore_cursor;
    }
    if (terminal.row == 0) return best;
    return shorter(best,
                   vertical_move(terminal.row, row) + horizontal_move(terminal.column, column));
}

void append_move(TerminalState& terminal, std::string& out, int row, int column) {
    // Leaving the cell the frame ends on: saved there, so that the way back
    // may be a restore.
    const bool leaving = terminal.row != row || terminal.column != column;
    if (leaving && terminal.save_at && terminal.row == terminal.save_at->first &&
        terminal.column == terminal.save_at->second &&
        !(terminal.saved && terminal.saved->row == terminal.row &&
          terminal.saved->column == terminal.column)) {
        out += save_cursor;
        terminal.saved = TerminalState::SavedCursor{terminal.row, terminal.column, terminal.pen};
    }
    const std::string move = cursor_move(terminal, row, column);
    // The restore brings back the colours saved with the place.
    if (move == restore_cursor) terminal.pen = terminal.saved->pen;
    out += move;
    terminal.row = row;
    terminal.column = column;
}

void append_pen(TerminalState& terminal, std::string& out, Colours colours) {
    if (terminal.pen == colours) return;
    std::string parameters;
    auto add = [&](int value) {
        if (!parameters.empty()) parameters += ';';
        parameters += std::to_string(value);
    };
    // An unknown pen may carry attributes left by another program: reset.
    if (!terminal.pen) add(0);
    if (!terminal.pen || terminal.pen->foreground != colours.foreground) {
        add(ansi_foreground(colours.foreground));
    }
    if (!terminal.pen || terminal.pen->background != colours.background) {
        add(ansi_background(colours.background));
    }
    out += csi + parameters + sent::colours;
    terminal.pen = colours;
}

void append_glyph(TerminalState& terminal, std::string& out, std::uint8_t code) {
    const char32_t character = cp437_to_unicode(code);
    append_utf8(out, character);
    // Autowrap is off: the cursor never leaves its row. In column 80 it stays
    // (or, on a wider terminal, moves on), so its column is not relied on.
    if (terminal.column != 0 && terminal.column < screen_columns &&
        is_narrow_everywhere(character)) {
        ++terminal.column;
    } else {
        terminal.column = 0;
    }
}

void append_erase_cells(std::string& out, int count) {
    out += counted(count, sent::erase_cells);
}

void append_insert_cells(std::string& out, int count) {
    out += counted(count, sent::insert_cells);
}

void append_delete_cells(std::string& out, int count) {
    out += counted(count, sent::delete_cells);
}

void append_insert_blanks(TerminalState& terminal, std::string& out, int count) {
    out += sent::insert_mode_on;
    out.append(static_cast<std::size_t>(count), ' ');
    out += sent::insert_mode_off;
    if (terminal.column != 0) terminal.column = std::min(terminal.column + count, screen_columns);
}

void append_erase_to_row_end(std::string& out) {
    out += sent::erase_to_row_end;
}

void append_erase_to_screen_end(std::string& out) {
    out += sent::erase_to_screen_end;
}

}  // namespace kestrune
