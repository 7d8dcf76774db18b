/*
 * Exercises the screen model alone: text, control codes, scrolling, mode changes and the key
 * legend go into a ScreenState, and its cells, cursor and pending bells are compared afterwards.
 * Rows and columns count from 1 and the cells from 0. The cursor may also stand in column 81,
 * which means that column 80 has been written and the move to the next row waits for the next
 * character. Many tests are tables of WritingCase that check() runs on a fresh screen each,
 * comparing the picture made by content(); the scrolling tests start from numbered_rows() and
 * state the expected picture with numbered_content().
 */
#include "console/screen/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "console/errors/run_error.h"

namespace kestrune {
namespace {

using Position = std::pair<int, int>;  // (row, column)

// Gives the model's own position, so column 81 appears as 81 and not as the column where a
// terminal would show it.
Position cursor(const ScreenState& screen) {
    return {screen.row, screen.column};
}

// The rows that are not blank, one "row|text" line each, trailing blanks
// dropped: a compact picture of the screen to compare with.
std::string content(const ScreenState& screen) {
    std::string picture;
    for (int row = 1; row <= screen_rows; ++row) {
        std::string text = row_text(screen, row);
        // For a row of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
        // text is erased and the row is left out. Only code 32 is trimmed; code 0 also looks blank
        // but stays in the picture.
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty()) picture += std::to_string(row) + "|" + text + "\n";
    }
    return picture;
}

std::string spaces(int count) {
    return std::string(static_cast<std::size_t>(count), ' ');
}

// count characters A, B, ..., Z, A, ...
std::string letters(int count) {
    std::string text;
    // The letters repeat every 26, so the one at index 80 is 'C' (80 - 78 = 2). This is the "C"
    // that some tests expect after a full row of 80.
    for (int i = 0; i < count; ++i) text.push_back(static_cast<char>('A' + i % 26));
    return text;
}

// Turns the exception into a value that a table can compare: the error number, or nullopt when
// locate accepts the position. Exceptions of other types pass through and fail the test.
std::optional<int> locate_error(ScreenState& screen, int row, int column) {
    try {
        locate(screen, row, column);
    } catch (const RunError& error) {
        return error.number;
    }
    return std::nullopt;
}

// One way of writing, the screen it leaves and where the cursor ends.
struct WritingCase {
    const char* name;
    std::function<void(ScreenState&)> write;
    std::string content;
    Position cursor;
    // Has a default so that only the cases that beep need to give it.
    int bells = 0;
};

void check(const WritingCase& c, ScreenMode mode = ScreenMode::text) {
    SCOPED_TRACE(c.name);
    ScreenState screen;
    // The mode is set before the writing, as a change of mode would clear what was written. A case
    // that assigns a whole new screen, as the numbered_rows() ones do, replaces this setting too.
    set_screen_mode(screen, mode);
    c.write(screen);
    EXPECT_EQ(content(screen), c.content);
    EXPECT_EQ(cursor(screen), c.cursor);
    EXPECT_EQ(screen.pending_bells, c.bells);
}

// Before writing, a text is measured against the rest of the row. If it does not fit and the
// cursor is not in column 1, it starts on the next row; after that it simply runs on from row to
// row.
TEST(Screen, FitRuleOfPrintTextAndPrintLine) {
    const WritingCase cases[] = {
        {"the smiling face on its own line",
         [](ScreenState& s) {
             locate(s, 12, 40);
             print_line(s, "\x01");
         },
         "12|" + spaces(39) + "\x01\n",
         {13, 1}},
        {"80 characters and an empty line end move down one row",
         [](ScreenState& s) {
             print_text(s, letters(80));
             // The wrap after column 80 is put off. If the cursor were already on row 2 here, the
             // empty line end would move it to row 3 and leave a blank row.
             EXPECT_EQ(cursor(s), Position(1, 81));
             print_line(s, "");
         },
         "1|" + letters(80) + "\n",
         {2, 1}},
        {"a text too long for the rest of the row starts on the next",
         [](ScreenState& s) {
             // Columns 60 to 80 leave 21 cells, too few for 30 characters, so nothing is written
             // on row 5.
             locate(s, 5, 60);
             print_text(s, letters(30));
         },
         "6|" + letters(30) + "\n",
         {6, 31}},
        {"a text that just fits stays on the row",
         [](ScreenState& s) {
             // Columns 51 to 80 are exactly 30 cells, the limit at which a text still stays.
             locate(s, 5, 51);
             print_text(s, letters(30));
         },
         "5|" + spaces(50) + letters(30) + "\n",
         {5, 81}},
        {"a text longer than a row moves to a new row, then runs over",
         [](ScreenState& s) {
             // No row can hold 100 characters, yet the text still leaves row 7 because the cursor
             // is past column 1. Row 8 takes 80 of them and row 9 the other 20, which puts the
             // cursor in column 21.
             locate(s, 7, 2);
             print_text(s, letters(100));
         },
         "8|" + letters(80) + "\n9|" + letters(100).substr(80) + "\n",
         {9, 21}},
        {"a long text from column 1 runs over without a blank row",
         [](ScreenState& s) {
             // From column 1 a new row would offer no more room, so the text starts right here and
             // only its 81st character goes to row 5.
             locate(s, 4, 1);
             print_text(s, letters(81));
         },
         "4|" + letters(80) + "\n5|" + letters(81).substr(80) + "\n",
         {5, 2}},
        {"one character at a time wraps after column 80",
         [](ScreenState& s) {
             // Each call brings a text of length 1, which fits until the cursor stands in column
             // 81. The 81st call then starts row 2, and five letters there end in column 6.
             for (char c : letters(85)) print_text(s, std::string(1, c));
         },
         "1|" + letters(80) + "\n2|" + letters(85).substr(80) + "\n",
         {2, 6}},
        {"the empty text at column 81 stays there",
         [](ScreenState& s) {
             print_text(s, letters(80));
             // Nothing is written, so the waiting move to the next row is not carried out.
             print_text(s, "");
         },
         "1|" + letters(80) + "\n",
         {1, 81}},
        {"a text at column 81 starts the next row",
         [](ScreenState& s) {
             print_text(s, letters(80));
             print_line(s, "xy");
         },
         "1|" + letters(80) + "\n2|xy\n",
         {3, 1}},
        {"print_line of the empty text makes a blank line",
         [](ScreenState& s) {
             print_line(s, "ab");
             // The cursor is already at the start of row 2, and the line end takes it to row 3,
             // leaving row 2 blank.
             print_line(s, "");
             print_line(s, "cd");
         },
         "1|ab\n3|cd\n",
         {4, 1}},
    };
    for (const WritingCase& c : cases) check(c);
}

TEST(Screen, ControlCodes) {
    const WritingCase cases[] = {
        {"8 shows its glyph and moves right",
         [](ScreenState& s) {
             // The literal is split because a hex escape takes as many hex digits as follow:
             // "\x08B" would be read as one code and not as 8 and then B. The same goes for the
             // split literals with 12 and 11 further down.
             print_text(s,
                        "A\x08"
                        "B");
         },
         "1|A\x08"
         "B\n",
         {1, 4}},
        {"7 beeps and shows nothing",
         [](ScreenState& s) { print_text(s, "A\aB\a"); },
         "1|AB\n",
         {1, 3},
         2},
        {"12 empties the screen and homes the cursor",
         [](ScreenState& s) {
             // Both the earlier line and the word "second" in front of the code 12 are lost, so
             // the code acts at its place within the text. The C after it lands at (1, 1).
             print_line(s, "first");
             locate(s, 10, 10);
             print_text(s,
                        "second\x0c"
                        "C");
         },
         "1|C\n",
         {1, 2}},
        {"10 and 13 both start the next row",
         [](ScreenState& s) {
             locate(s, 3, 5);
             // Code 13 does not go back to the start of the same row: "xy" is on row 5 and "cd" on
             // row 4 is kept.
             print_text(s, "ab\ncd\rxy");
         },
         "3|    ab\n4|cd\n5|xy\n",
         {5, 3}},
        {"10 on row 24 scrolls",
         [](ScreenState& s) {
             print_text(s, "top");
             locate(s, 24, 1);
             // The line end moves "low" up to row 23 and pushes "top" off row 1, while the cursor
             // stays on row 24.
             print_text(s, "low\n");
         },
         "23|low\n",
         {24, 1}},
        {"11 homes the cursor without erasing",
         [](ScreenState& s) {
             locate(s, 10, 3);
             print_text(s,
                        "ab\x0b"
                        "c");
         },
         "1|c\n10|  ab\n",
         {1, 2}},
        {"a tab from column 1 goes to column 9",
         [](ScreenState& s) { print_text(s, "\tx"); },
         "1|" + spaces(8) + "x\n",
         {1, 10}},
        {"a tab writes blanks over what was there",
         [](ScreenState& s) {
             // The tab fills columns 3 to 8 with blanks and stops in column 9, so six of the
             // twelve X's go and the last four stay.
             print_text(s, "XXXXXXXXXXXX");
             locate(s, 1, 3);
             print_text(s, "\t");
         },
         "1|XX      XXXX\n",
         {1, 9}},
        {"a tab at a stop goes on to the next",
         [](ScreenState& s) {
             // The stops are columns 1, 9, 17 and so on. Standing on one does not count as having
             // reached it: the tab writes eight blanks and the x goes to column 17.
             locate(s, 2, 9);
             print_text(s, "\tx");
         },
         "2|" + spaces(16) + "x\n",
         {2, 18}},
        {"a tab at column 75 fills the row; the next glyph starts a row",
         [](ScreenState& s) {
             // The row is filled first so that the blanks of the tab can be seen: columns 75 to 80
             // lose their letters. The stop after column 73 would be 81, so the cursor waits there
             // like after any full row.
             print_text(s, letters(80));
             locate(s, 1, 75);
             print_text(s, "\t");
             EXPECT_EQ(cursor(s), Position(1, 81));
             print_text(s, "Z");
         },
         "1|" + letters(74) + "\n2|Z\n",
         {2, 2}},
        {"a tab at column 81 fills the first stop of the next row",
         [](ScreenState& s) {
             print_text(s, letters(80));
             // The waiting move to row 2 happens first, then the tab fills columns 1 to 8 there.
             // Those blanks do not appear in the picture, so the cursor in column 9 is what shows
             // them.
             write_character(s, 9);
         },
         "1|" + letters(80) + "\n",
         {2, 9}},
        {"the other codes below 32 are glyphs",
         [](ScreenState& s) {
             // The length is given because the text begins with a zero byte, at which a plain C
             // string would end. The expected string likewise has 9 bytes, "1|" and the seven
             // codes. In all 7 + 14 + 2 = 23 glyphs are written, which leaves the cursor in column
             // 24.
             print_text(s, std::string("\x00\x01\x02\x03\x04\x05\x06", 7));
             print_text(s, "\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b");
             print_text(s, "\x7f\xff");
         },
         std::string("1|\x00\x01\x02\x03\x04\x05\x06", 9) +
             "\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x7f\xff\n",
         {1, 24}},
    };
    for (const WritingCase& c : cases) check(c);
}

// Codes 28 to 31 move the cursor; they never write and never scroll.
TEST(Screen, CursorMovementCodes) {
    struct Case {
        std::uint8_t code;
        Position from;
        Position to;
    };
    // Column 81 counts as column 80 for sideways moves: code 29 goes from there to 79, and code 28
    // to the next row. Moving up keeps the 81. On row 24 the codes 28 and 31 stop at the edge of
    // the window, and none of the cases on row 25 leaves its place.
    const Case cases[] = {
        {28, {5, 10}, {5, 11}},   {28, {5, 80}, {6, 1}},    {28, {23, 80}, {24, 1}},
        {28, {24, 80}, {24, 80}}, {28, {25, 80}, {25, 80}}, {28, {5, 81}, {6, 1}},
        {28, {24, 81}, {24, 80}}, {29, {5, 10}, {5, 9}},    {29, {5, 1}, {4, 80}},
        {29, {1, 1}, {1, 1}},     {29, {25, 1}, {25, 1}},   {29, {24, 1}, {23, 80}},
        {29, {5, 81}, {5, 79}},   {30, {5, 10}, {4, 10}},   {30, {1, 10}, {1, 10}},
        {30, {25, 10}, {25, 10}}, {30, {24, 81}, {23, 81}}, {31, {5, 10}, {6, 10}},
        {31, {23, 10}, {24, 10}}, {31, {24, 10}, {24, 10}}, {31, {25, 10}, {25, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " from (" + std::to_string(c.from.first) +
                     ", " + std::to_string(c.from.second) + ")");
        ScreenState screen;
        print_line(screen, "kept");
        // Set directly, since locate would refuse the starting points in column 81.
        screen.row = c.from.first;
        screen.column = c.from.second;
        write_character(screen, c.code);
        EXPECT_EQ(cursor(screen), c.to);
        // The line on row 1 would disappear with any scroll, and a written glyph would add to the
        // picture.
        EXPECT_EQ(content(screen), "1|kept\n");
    }
}

// A screen with "row N" on each row of the window and a mark on row 25.
ScreenState numbered_rows(ScreenMode mode = ScreenMode::text) {
    ScreenState screen;
    set_screen_mode(screen, mode);
    // Each row is reached with locate and not with a line end, so filling row 24 does not scroll
    // the window.
    for (int row = 1; row <= window_bottom; ++row) {
        locate(screen, row, 1);
        print_text(screen, "row " + std::to_string(row));
    }
    locate(screen, 25, 1);
    // Leaves the cursor at (25, 7). Tests that go on printing without a locate depend on this
    // place.
    print_text(screen, "bottom");
    return screen;
}

// The expected picture of the texts "row first" to "row last" on consecutive rows starting at
// shown_from. For example (2, 24, 1) puts "row 2" on row 1 and "row 24" on row 23, the window
// after one scroll.
std::string numbered_content(int first, int last, int shown_from) {
    std::string picture;
    for (int n = first; n <= last; ++n) {
        picture += std::to_string(shown_from + n - first) + "|row " + std::to_string(n) + "\n";
    }
    return picture;
}

TEST(Screen, ScrollingKeepsRow25) {
    const WritingCase cases[] = {
        {"writing on row 24 past column 80",
         [](ScreenState& s) {
             s = numbered_rows();
             locate(s, 24, 1);
             // The first 80 letters replace "row 24" and leave the cursor in column 81. The 81st
             // scrolls the window, so the full row moves to 23 and the C starts row 24.
             print_text(s, letters(81));
         },
         numbered_content(2, 23, 1) + "23|" + letters(80) + "\n24|C\n25|bottom\n",
         {24, 2}},
        {"a line end on row 24",
         [](ScreenState& s) {
             s = numbered_rows();
             locate(s, 24, 7);
             new_line(s);
         },
         numbered_content(2, 24, 1) + "25|bottom\n",
         {24, 1}},
        {"a line end on row 25 scrolls the window and goes to row 24",
         [](ScreenState& s) {
             s = numbered_rows();
             locate(s, 25, 7);
             // The cursor does not stay on row 25: a line end there scrolls rows 1 to 24 and goes
             // back into the window, just like one on row 24.
             new_line(s);
         },
         numbered_content(2, 24, 1) + "25|bottom\n",
         {24, 1}},
        {"a line end on row 23 only moves down",
         [](ScreenState& s) {
             s = numbered_rows();
             locate(s, 23, 7);
             // Row 24 is still free to move to, so nothing scrolls and its text stays although the
             // cursor now stands on it.
             new_line(s);
         },
         numbered_content(1, 24, 1) + "25|bottom\n",
         {24, 1}},
        {"writing past column 80 of row 25 scrolls the window",
         [](ScreenState& s) {
             s = numbered_rows();
             locate(s, 25, 80);
             // The y fills the last column and nothing moves yet. Only the z makes the window
             // scroll, and it lands on row 24 and not on row 25, where the y stays.
             write_glyph(s, 'y');
             write_glyph(s, 'z');
         },
         numbered_content(2, 24, 1) + "24|z\n25|bottom" + spaces(73) + "y\n",
         {24, 2}},
    };
    for (const WritingCase& c : cases) check(c);
}

// Both row numbers are included and count from 1. The ASSERT leaves only this function at the
// first wrong cell, so the calling test goes on.
void expect_all_cells(const ScreenState& screen, int first_row, int last_row, Cell cell) {
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            ASSERT_EQ(screen.cells[row - 1][column - 1], cell)
                << "row " << row << ", column " << column;
        }
    }
}

TEST(Screen, CellsTakeTheColoursOfTheMode) {
    EXPECT_EQ(blank_cell(ScreenMode::text), (Cell{' ', colour_light_grey, colour_black}));
    EXPECT_EQ(blank_cell(ScreenMode::graphics), (Cell{' ', colour_white, colour_black}));

    ScreenState screen = numbered_rows(ScreenMode::graphics);
    locate(screen, 24, 1);
    print_text(screen, letters(81));  // scrolls one blank row in
    // The scroll has moved "row 2" to the top, hence the 'r'. It keeps its colours on the way.
    EXPECT_EQ(screen.cells[0][0], (Cell{'r', colour_white, colour_black}));
    EXPECT_EQ(screen.cells[23][0], (Cell{'C', colour_white, colour_black}));
    // These are the cells of the row that the scroll brought in, next to the single C. They must
    // be blanks in white on black, not in the colours of text mode.
    for (int column = 2; column <= screen_columns; ++column) {
        EXPECT_EQ(screen.cells[23][column - 1], blank_cell(ScreenMode::graphics));
    }
    print_text(screen, "\t");
    EXPECT_EQ(screen.cells[23][1], blank_cell(ScreenMode::graphics));

    set_screen_mode(screen, ScreenMode::text);
    // The change of mode has cleared the screen and put the cursor at (1, 1), so this lands in the
    // first cell.
    print_text(screen, "t");
    EXPECT_EQ(screen.cells[0][0], (Cell{'t', colour_light_grey, colour_black}));
}

TEST(Screen, SelectingTheModeInForceChangesNothing) {
    for (ScreenMode mode : {ScreenMode::text, ScreenMode::graphics}) {
        ScreenState screen = numbered_rows(mode);
        // A position away from (1, 1) is needed here, as otherwise a cursor sent home would go
        // unnoticed.
        locate(screen, 5, 7);
        const ScreenState before = screen;
        set_screen_mode(screen, mode);
        EXPECT_EQ(screen.cells, before.cells);
        EXPECT_EQ(cursor(screen), Position(5, 7));
    }
}

TEST(Screen, ChangingModeClearsAllRowsInTheNewColours) {
    struct Case {
        ScreenMode from;
        ScreenMode to;
    };
    for (const Case& c : {Case{ScreenMode::text, ScreenMode::graphics},
                          Case{ScreenMode::graphics, ScreenMode::text}}) {
        ScreenState screen = numbered_rows(c.from);
        print_text(screen, letters(80));  // column 81 on row 25
        set_screen_mode(screen, c.to);
        EXPECT_EQ(screen.mode, c.to);
        // Row 25 is included: without a key legend its "bottom" goes as well, unlike in a scroll.
        expect_all_cells(screen, 1, screen_rows, blank_cell(c.to));
        EXPECT_EQ(cursor(screen), Position(1, 1));
    }
}

// Ten fields of eight characters each. The last one starts in column 73 and holds "10" and six
// blanks, so the visible part is 74 characters long.
const std::string legend =
    "1       2       3       4       5       6       7       8       9       10      ";

TEST(Screen, KeyLegendOnRow25) {
    ASSERT_EQ(legend.size(), 80u);
    ScreenState screen = numbered_rows();
    locate(screen, 3, 4);
    set_key_legend(screen, true);
    EXPECT_TRUE(screen.key_legend);
    EXPECT_EQ(row_text(screen, 25), legend);
    // The picture drops trailing blanks, so the expected legend is cut to its first 74 characters.
    // The legend has replaced "bottom", and rows 1 to 24 are as before.
    EXPECT_EQ(content(screen), numbered_content(1, 24, 1) + "25|" + legend.substr(0, 74) + "\n");
    EXPECT_EQ(cursor(screen), Position(3, 4));

    set_key_legend(screen, false);
    EXPECT_FALSE(screen.key_legend);
    // Switching the legend off leaves row 25 blank; the text it covered does not come back.
    expect_all_cells(screen, 25, 25, blank_cell(ScreenMode::text));
}

TEST(Screen, KeyLegendRedrawnByClearAndModeChange) {
    ScreenState screen;
    set_key_legend(screen, true);
    // The change clears all rows, so the legend has to be written again afterwards, and in the new
    // mode's colours, which the next checks look at.
    set_screen_mode(screen, ScreenMode::graphics);
    EXPECT_EQ(row_text(screen, 25), legend);
    EXPECT_EQ(screen.cells[24][0], (Cell{'1', colour_white, colour_black}));
    expect_all_cells(screen, 1, window_bottom, blank_cell(ScreenMode::graphics));

    print_text(screen, "x");
    clear_screen(screen);
    EXPECT_EQ(content(screen), "25|" + legend.substr(0, 74) + "\n");
    set_screen_mode(screen, ScreenMode::text);
    EXPECT_EQ(row_text(screen, 25), legend);
    // Index 72 is column 73, the '1' of "10", which shows that the last field has also taken the
    // text mode's colours.
    EXPECT_EQ(screen.cells[24][72], (Cell{'1', colour_light_grey, colour_black}));
}

TEST(Screen, ClearScreen) {
    for (ScreenMode mode : {ScreenMode::text, ScreenMode::graphics}) {
        ScreenState screen = numbered_rows(mode);
        // From column 7, where numbered_rows() stops, 74 characters fill exactly columns 7 to 80,
        // so the text stays on row 25.
        print_text(screen, letters(74));  // row 25 ends in the column-81 state
        ASSERT_EQ(cursor(screen), Position(25, 81));
        clear_screen(screen);
        EXPECT_EQ(screen.mode, mode);
        expect_all_cells(screen, 1, screen_rows, blank_cell(mode));
        EXPECT_EQ(cursor(screen), Position(1, 1));
    }
}

TEST(Screen, Locate) {
    struct Case {
        int row;
        int column;
        bool legend;
        bool accepted;
    };
    // Column 81 is refused although the cursor can get there by writing. The legend takes row 25
    // out of reach, while (24, 80) is accepted with it and (25, 1) without it.
    const Case cases[] = {
        {1, 1, false, true},   {24, 80, false, true},  {25, 1, false, true},
        {25, 80, false, true}, {24, 80, true, true},   {0, 1, false, false},
        {26, 1, false, false}, {1, 0, false, false},   {1, 81, false, false},
        {25, 1, true, false},  {-1, -1, false, false}, {12, 100, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("locate " + std::to_string(c.row) + ", " + std::to_string(c.column) +
                     (c.legend ? " with the legend" : ""));
        ScreenState screen;
        set_key_legend(screen, c.legend);
        // With the cursor at (1, 81) beforehand, an accepted locate is seen to end that state, and
        // a refused one to leave the cursor exactly where it was.
        print_text(screen, letters(80));  // column-81 state, left by a locate
        const std::optional<int> error = locate_error(screen, c.row, c.column);
        if (c.accepted) {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(cursor(screen), Position(c.row, c.column));
        } else {
            EXPECT_EQ(error, err_illegal_function_call);
            EXPECT_EQ(cursor(screen), Position(1, 81));
        }
    }
}

TEST(Screen, BeepChangesNothingOnTheScreen) {
    ScreenState screen = numbered_rows();
    const ScreenState before = screen;
    beep(screen);
    // Code 7 adds a bell just as beep() does, so the count reaches 2 while cells and cursor stay
    // the same.
    write_character(screen, 7);
    EXPECT_EQ(screen.pending_bells, 2);
    EXPECT_EQ(screen.cells, before.cells);
    EXPECT_EQ(cursor(screen), cursor(before));
}

}  // namespace
}  // namespace kestrune
