// Which terminals get a row's cells shifted, and the record of a shifted row.
#include "console/screen/character_shift.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrune {
namespace {

// Names terminfo does not know.
TEST(CharacterShift, TerminalsByName) {
    struct Case {
        const char* term;
        bool shifts;
    };
    const Case cases[] = {
        {"xterm-256color", true},  {"xterm", true},         {"linux", true},  {"screen", true},
        {"screen-256color", true}, {"tmux-256color", true}, {"vt220", true},  {"xterm-kitty", true},
        {"vt100", false},          {"vt100-am", false},     {"vt102", false}, {"vt52", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(character_shifts_by_name(c.term),
                  c.shifts ? any_character_shifts : CharacterShifts{})
            << c.term;
    }
}

// A shift runs to the terminal's right edge: only on a terminal 80 wide
// does the record know every cell it moves. A terminal that reports no
// width, as a pty of 0x0 on a serial line does, may be any width.
TEST(CharacterShift, OnlyWhereTheTerminalIsKnownToBe80Wide) {
    const CharacterShifts one_each_way{1, 1, false, false};
    struct Case {
        int columns;
        CharacterShifts taken;
        CharacterShifts shifts;
    };
    const Case cases[] = {
        {80, any_character_shifts, any_character_shifts},
        {80, one_each_way, one_each_way},
        {0, any_character_shifts, {}},
        {100, any_character_shifts, {}},
        {81, any_character_shifts, {}},
        {132, one_each_way, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(character_shifts_on_width(c.taken, c.columns), c.shifts) << c.columns;
    }
}

using Row = std::array<Cell, screen_columns>;

Row row_of(const std::string& text) {
    Row row{};
    for (std::size_t i = 0; i < text.size(); ++i) row[i].glyph = static_cast<std::uint8_t>(text[i]);
    return row;
}

std::string glyphs(const Row& row, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += static_cast<char>(row[i].glyph);
    return out;
}

// The record after a shift: the cells move as the terminal moves them, the
// blanks that come in take the colours in force where erases paint the
// background and are unknown elsewhere.
TEST(CharacterShift, RecordFollowsTheShift) {
    struct Case {
        const char* name;
        RowShift shift;
        bool erase_paints_background;
        std::string bytes;
        std::string first_cells;  // the row's first 8 glyphs afterwards
        int blank_column;         // a cell that came in blank
    };
    const Case cases[] = {
        {"insert one", {3, 1, true}, true, "\x1b[@", "AB CDEFG", 3},
        {"insert three", {2, 3, true}, true, "\x1b[3@", "A   BCDE", 4},
        {"delete one", {3, 1, false}, true, "\x1b[P", "ABDEFGH ", 80},
        {"delete two, default erases", {1, 2, false}, false, "\x1b[2P", "CDEFGH  ", 79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalState terminal;
        terminal.erase_paints_background = c.erase_paints_background;
        terminal.pen = Colours{colour_light_grey, colour_black};
        const Row want = row_of("");
        Row shown = row_of("ABCDEFGH");
        shown[screen_columns - 1].glyph = 'Z';
        std::string out;
        append_row_shift(terminal, want, shown, out, c.shift);
        EXPECT_EQ(out, c.bytes);
        EXPECT_EQ(glyphs(shown, 8), c.first_cells);
        const Cell& blank = shown[c.blank_column - 1];
        if (c.erase_paints_background) {
            EXPECT_EQ(blank, want[c.blank_column - 1]);
        } else {
            EXPECT_EQ(blank, unknown_cell);
        }
        // An insert pushes the last cell off the row; a delete brings it in.
        EXPECT_EQ(shown[screen_columns - 1 - (c.shift.insert ? 0 : c.shift.count)].glyph,
                  c.shift.insert ? ' ' : 'Z');
    }
}

}  // namespace
}  // namespace kestrune
