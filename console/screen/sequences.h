// The control sequences the renderer sends, each the shortest that brings the
// terminal to the wanted state from the state it is known to be in: where its
// cursor stands and which colours are in force. Every function appends to
// `out` and updates the TerminalState to what the terminal holds afterwards.
//
// Moves, colours, erases and shifts, from the one list of what is sent
// (sent_sequences.h), which also says which terminals honour them.
// Blanks take the colours in force, as every terminal that erases in the
// background colour (xterm, VTE, kitty, tmux, the Linux console) shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "console/screen/screen.h"
#include "console/text/glyphs.h"

namespace kestrune {

struct Colours {
    std::uint8_t foreground = colour_light_grey;
    std::uint8_t background = colour_black;
    friend bool operator==(const Colours&, const Colours&) = default;
};

inline Colours colours_of(const Cell& cell) {
    return Colours{cell.foreground, cell.background};
}

// How the terminal shifts the cells of a row from the cursor to its right
// edge (ICH, DCH).
struct CharacterShifts {
    // The longest shift it takes each way: 0, none; 1, only one cell at a
    // time (a terminal that has CSI @ or CSI P only without a count).
    int longest_insert = 0;
    int longest_delete = 0;
    // An insert of n cells blanks only the cells it moved (tmux 3.3a): where
    // fewer than n cells move, the cells that come in keep what they showed.
    bool insert_blanks_only_moved_cells = false;
    // Inserts are made in the terminal's insert mode, which it has in place
    // of ICH: blanks written there push the row's cells right.
    bool insert_mode = false;
    friend bool operator==(const CharacterShifts&, const CharacterShifts&) = default;
};
// Shifts by any count both ways, as xterm and its kin take them.
inline constexpr CharacterShifts any_character_shifts{screen_columns, screen_columns, false, false};

// What the renderer knows of the terminal. A row or column of 0 is unknown:
// at the start, after a redraw, and for the column after a glyph that a
// terminal may draw at another width than one cell.
struct TerminalState {
    int row = 0;
    int column = 0;
    std::optional<Colours> pen;  // nullopt: unknown
    // false: erases give the terminal's default colours (GNU screen, unless
    // told otherwise), so blanks are drawn as spaces instead.
    bool erase_paints_background = true;
    // How a row's cells can be shifted there; none unless the terminal's
    // right edge is column 80.
    CharacterShifts shifts;
    // Where the cursor should be saved when a move leaves it (the cell the
    // frame's cursor ends on), and what was saved there; both last one frame.
    std::optional<std::pair<int, int>> save_at;
    struct SavedCursor {
        int row;
        int column;
        std::optional<Colours> pen;
    };
    std::optional<SavedCursor> saved;
};

// The shortest sequence that takes the cursor from the known state to the
// cell (row 1 to 25, column 1 to 80); empty when it stands there already.
std::string cursor_move(const TerminalState& terminal, int row, int column);
void append_move(TerminalState& terminal, std::string& out, int row, int column);
void append_pen(TerminalState& terminal, std::string& out, Colours colours);
// Draws the code's glyph at the cursor, which stands on a known cell.
void append_glyph(TerminalState& terminal, std::string& out, std::uint8_t code);
// Blanks in the colours in force; the cursor does not move.
void append_erase_cells(std::string& out, int count);
// Shifts the cells from the cursor to the row's end right by count, blanks
// coming in at the cursor (ICH), or left by count, blanks coming in at the
// row's end (DCH); the cursor does not move.
void append_insert_cells(std::string& out, int count);
void append_delete_cells(std::string& out, int count);
// Writes count blanks in the colours in force in insert mode, which push the
// cells from the cursor on right; the cursor moves past them.
void append_insert_blanks(TerminalState& terminal, std::string& out, int count);
void append_erase_to_row_end(std::string& out);
void append_erase_to_screen_end(std::string& out);

// Whether a glyph has the width of one cell on every terminal: the ASCII
// printable characters. Any other may be drawn two cells wide (ambiguous
// East Asian width, emoji presentation), so the cursor is placed again after
// it.
bool is_narrow_everywhere(char32_t character);
// Whether the cell shows nothing but its background: code 0 or 32.
inline bool is_blank(const Cell& cell) {
    return glyph_classes[cell.glyph] == glyph_classes[' '];
}
// A number that two cells share exactly when they look the same on the
// terminal: the same character in the same colours.
inline std::uint32_t cell_look(const Cell& cell) {
    return std::uint32_t{glyph_classes[cell.glyph]} | std::uint32_t{cell.foreground} << 8 |
           std::uint32_t{cell.background} << 16;
}
inline bool looks_same(const Cell& a, const Cell& b) {
    return cell_look(a) == cell_look(b);
}

}  // namespace kestrune
