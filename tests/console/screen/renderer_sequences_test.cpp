// The exact bytes of the frames that matter most on a slow link, each checked
// against what a terminal emulator then shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/screen/emulated_terminal.h"
#include "tests/support/escaped.h"

namespace kestrune {
namespace {

using namespace screen_test;

using testing::escaped;

// Writes the text into the cells from (row, column) on, running over into
// the next rows, as line entry shows its line.
void put_line(ScreenState& s, int row, int column, const std::string& text) {
    for (char c : text) {
        s.cells[row - 1][column - 1].glyph = static_cast<std::uint8_t>(c);
        if (++column > screen_columns) {
            column = 1;
            ++row;
        }
    }
}

void blank_cells(ScreenState& s, int row, int first, int last) {
    for (int column = first; column <= last; ++column) {
        s.cells[row - 1][column - 1] = blank_cell(s.mode);
    }
}

void place(ScreenState& s, int row, int column) {
    s.row = row;
    s.column = column;
}

// A line-entry screen: the prompt "? " on row 5, the cursor shown after it.
ScreenState entry_screen() {
    ScreenState s;
    locate(s, 5, 1);
    print_text(s, "? ");
    s.cursor_visible = true;
    return s;
}

TEST(RendererSequences, ShortestFrames) {
    struct Case {
        const char* name;
        std::function<void(ScreenState&)> prepare;  // shown before, not checked
        std::function<void(ScreenState&)> change;
        std::string bytes;
    };
    const std::string long_line(200, 'x');
    const Case cases[] = {
        {"a key typed at the end of the line", [](ScreenState&) {},
         [](ScreenState& s) {
             put_line(s, 5, 3, "A");
             place(s, 5, 4);
         },
         "A"},
        {"Left",
         [](ScreenState& s) {
             put_line(s, 5, 3, "AB");
             place(s, 5, 5);
         },
         [](ScreenState& s) { place(s, 5, 4); }, "\b"},
        {"three columns left",
         [](ScreenState& s) {
             put_line(s, 5, 3, "ABCDEFG");
             place(s, 5, 10);
         },
         [](ScreenState& s) { place(s, 5, 7); }, "\b\b\b"},
        {"Home in a long line: to a column", [](ScreenState& s) { place(s, 5, 40); },
         [](ScreenState& s) { place(s, 5, 3); }, "\x1b[3G"},
        {"Right: the character passed is drawn again",
         [](ScreenState& s) { put_line(s, 5, 3, "AB"); }, [](ScreenState& s) { place(s, 5, 4); },
         "A"},
        {"Right over five characters: a move instead",
         [](ScreenState& s) { put_line(s, 5, 3, "ABCDEFG"); },
         [](ScreenState& s) { place(s, 5, 8); }, "\x1b[8G"},
        {"to column 1", [](ScreenState& s) { place(s, 5, 10); },
         [](ScreenState& s) { place(s, 5, 1); }, "\r"},
        {"to the next row", [](ScreenState& s) { place(s, 5, 10); },
         [](ScreenState& s) { place(s, 6, 1); }, "\n\r"},
        {"one row up", [](ScreenState& s) { place(s, 6, 5); },
         [](ScreenState& s) { place(s, 5, 5); }, "\x1bM"},
        {"Left from column 1 to the row above", [](ScreenState& s) { place(s, 6, 1); },
         [](ScreenState& s) { place(s, 5, 80); }, "\x1b[5;80H"},
        {"Backspace at the end of the line",
         [](ScreenState& s) {
             put_line(s, 5, 3, "AB");
             place(s, 5, 5);
         },
         [](ScreenState& s) {
             blank_cells(s, 5, 4, 4);
             place(s, 5, 4);
         },
         "\b \b"},
        {"overwriting in the middle",
         [](ScreenState& s) {
             put_line(s, 5, 3, "ABC");
             place(s, 5, 4);
         },
         [](ScreenState& s) {
             put_line(s, 5, 4, "x");
             place(s, 5, 5);
         },
         "x"},
        {"insert mode changes the shape only", [](ScreenState&) {},
         [](ScreenState& s) { s.cursor_shape = CursorShape::half_block; }, "\x1b[2 q"},
        {"the 80th column: on to the next row",
         [](ScreenState& s) {
             put_line(s, 5, 3, std::string(77, 'y'));
             place(s, 5, 80);
         },
         [](ScreenState& s) {
             put_line(s, 5, 80, "Q");
             place(s, 6, 1);
         },
         "Q\n\r"},
        {"a glyph of uncertain width: placed again after it", [](ScreenState&) {},
         [](ScreenState& s) {
             put_line(s, 5, 3, "\x82");
             place(s, 5, 4);
         },
         "\xc3\xa9\x1b[4G"},
        {"colours only where they change", [](ScreenState& s) { s.cursor_visible = false; },
         [](ScreenState& s) {
             s.cells[7][0].glyph = 'a';
             s.cells[7][1] = Cell{'b', colour_white, colour_black};
             s.cells[7][2] = Cell{'c', colour_white, colour_black};
         },
         "\x1b[8Ha\x1b[97mbc"},
        {"erasing to the end of the row",
         [](ScreenState& s) {
             put_line(s, 5, 3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
             place(s, 5, 13);
         },
         [](ScreenState& s) { blank_cells(s, 5, 13, 28); }, "\x1b[K"},
        {"erasing cells with text after them",
         [](ScreenState& s) {
             put_line(s, 5, 3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
             put_line(s, 5, 70, "END");
             place(s, 5, 13);
         },
         [](ScreenState& s) { blank_cells(s, 5, 13, 28); }, "\x1b[16X"},
        {"erasing a line over three rows",
         [&](ScreenState& s) {
             put_line(s, 5, 3, long_line);
             place(s, 7, 43);
         },
         [](ScreenState& s) {
             blank_cells(s, 5, 3, 80);
             blank_cells(s, 6, 1, 80);
             blank_cells(s, 7, 1, 42);
             place(s, 5, 3);
         },
         "\x1b[5;3H\x1b[J"},
        {"drawing away from the cursor hides it meanwhile",
         [](ScreenState& s) { put_line(s, 5, 3, "AB"); },
         [](ScreenState& s) { put_line(s, 9, 1, "Z"); },
         "\x1b[?25l\x1b"
         "7\x1b[9HZ\x1b"
         "8\x1b[?25h"},
        {"a way back longer than a restore: saved before and restored after",
         [](ScreenState& s) {
             put_line(s, 5, 3, "ABCDEFGHIJ");
             place(s, 5, 13);
         },
         [](ScreenState& s) { put_line(s, 6, 1, "Q"); },
         "\x1b[?25l\x1b"
         "7\n\rQ\x1b"
         "8\x1b[?25h"},
        {"a way back of one byte: no save",
         [](ScreenState& s) {
             put_line(s, 5, 3, "AB");
             place(s, 5, 4);
         },
         [](ScreenState& s) { put_line(s, 5, 6, "Z"); }, "\x1b[?25lB Z\b\b\b\x1b[?25h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(entry_screen());
        c.prepare(session.screen);
        session.frame();
        c.change(session.screen);
        EXPECT_EQ(escaped(session.frame()), escaped(c.bytes));
        EXPECT_EQ(differences(session.terminal, session.screen), "");
        EXPECT_EQ(session.terminal.cursor_visible, session.screen.cursor_visible);
        if (session.screen.cursor_visible) {
            EXPECT_EQ(session.terminal.cursor(),
                      Position(session.screen.row, session.screen.column));
            EXPECT_EQ(session.terminal.cursor_shape,
                      session.screen.cursor_shape == CursorShape::underline
                          ? VTERM_PROP_CURSORSHAPE_UNDERLINE
                          : VTERM_PROP_CURSORSHAPE_BLOCK);
        }
    }
}

// 200 characters of varied text, as a long entry holds.
std::string long_entry() {
    const std::string words = "the quick brown fox jumps over a lazy dog, ";
    std::string text;
    while (text.size() < 200) text += words;
    text.resize(200);
    return text;
}

// Edits in the middle of a line on a terminal that inserts and deletes
// characters: the row is shifted there and only the new cells are sent; a
// line over several rows shifts each row and draws the cell that crosses
// each row's end. The entry starts at row 5, column 3, so a line of 200
// characters fills row 5 from column 3, row 6, and row 7 to column 42;
// index 100 is row 6, column 23.
TEST(RendererSequences, ShiftedFrames) {
    struct Edit {
        int index;    // where the line changes
        bool insert;  // a character inserted there, or the one there deleted
        int cursor_before;
        int cursor_after;
    };
    struct Case {
        const char* name;
        std::string line;
        Edit edit;
        std::string bytes;
    };
    const std::string mid = "ABCDEFGH";
    const std::string text = long_entry();
    const std::string esc7 =
        "\x1b"
        "7";
    const std::string esc8 =
        "\x1b"
        "8";
    const Case cases[] = {
        {"insert in the middle of a row", mid, {3, true, 3, 4}, "\x1b[@x"},
        {"Delete in the middle of a row", mid, {3, false, 3, 3}, "\x1b[P"},
        {"Backspace in the middle of a row", mid, {3, false, 4, 3}, "\b\x1b[P"},
        {"insert across a row's end: the cell pushed over it starts the next row",
         text,
         {100, true, 100, 101},
         "\x1b[@x" + esc7 + "\n\r\x1b[@" + text.substr(157, 1) + esc8},
        {"Delete across a row's end: the next row's first cell ends the row",
         text,
         {100, false, 100, 100},
         "\x1b[P" + esc7 + "\x1b[80G" + text.substr(158, 1) + "\n\r\x1b[P" + esc8},
        {"Backspace across a row's end",
         text,
         {100, false, 101, 100},
         "\b\x1b[P" + esc7 + "\x1b[80G" + text.substr(158, 1) + "\n\r\x1b[P" + esc8},
        {"Delete with the cursor on a row's last column: the row below shifts, the cursor "
         "comes back straight from its first column",
         text.substr(0, 100),
         {77, false, 77, 77},
         text.substr(78, 1) + "\n\r\x1b[P\x1b[5;80H"},
        {"insert in the first row of three: two rows' ends crossed",
         text,
         {10, true, 10, 11},
         "\x1b[@x" + esc7 + "\n\r\x1b[@" + text.substr(77, 1) + "\n\r\x1b[@" + text.substr(157, 1) +
             esc8},
    };
    // Line entry's cell of an index of the line: from row 5, column 3.
    auto place_index = [](ScreenState& s, int index) {
        s.row = 5 + (index + 2) / screen_columns;
        s.column = 1 + (index + 2) % screen_columns;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(entry_screen(), shifting_terminal());
        put_line(session.screen, 5, 3, c.line);
        place_index(session.screen, c.edit.cursor_before);
        session.frame();
        std::string line = c.line;
        if (c.edit.insert) {
            line.insert(line.begin() + c.edit.index, 'x');
        } else {
            line.erase(static_cast<std::size_t>(c.edit.index), 1);
            line += ' ';
        }
        put_line(session.screen, 5, 3, line);
        place_index(session.screen, c.edit.cursor_after);
        EXPECT_EQ(escaped(session.frame()), escaped(c.bytes));
        EXPECT_EQ(differences(session.terminal, session.screen), "");
        EXPECT_TRUE(session.terminal.cursor_visible);
        EXPECT_EQ(session.terminal.cursor(), Position(session.screen.row, session.screen.column));
        // The next frame finds nothing to send: the renderer's record of
        // the terminal followed the shift.
        EXPECT_EQ(escaped(session.frame()), "");
    }
}

// A shift on a row away from the line at the cursor is drawing away from
// it: the cursor is hidden meanwhile.
TEST(RendererSequences, ShiftAwayFromTheCursor) {
    Session session(entry_screen(), shifting_terminal());
    put_line(session.screen, 9, 1, "ABCDEFGH");
    session.frame();
    put_line(session.screen, 9, 1, "ABCxDEFGH");
    EXPECT_EQ(escaped(session.frame()), escaped("\x1b[?25l\x1b"
                                                "7\x1b[9;4H\x1b[@x\x1b"
                                                "8\x1b[?25h"));
    EXPECT_EQ(differences(session.terminal, session.screen), "");
    EXPECT_EQ(session.terminal.cursor(), Position(5, 3));
}

// A terminal that inserts only in its insert mode (PuTTY, Konsole, GNOME
// Terminal, the VT102): an insert in the middle of a line is a blank written
// there in insert mode, then the new character over it; a delete is DCH. A
// frame cut short by a signal may leave insert mode on: the hand-back puts
// it off.
TEST(RendererSequences, InsertsInInsertMode) {
    struct Case {
        const char* name;
        std::string after;  // the line of 40 characters after the edit at index 3
        int cursor_after;   // column on row 5
        std::string bytes;
    };
    const std::string before = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    const Case cases[] = {
        {"insert", before.substr(0, 3) + "x" + before.substr(3), 7, "\x1b[4h \x1b[4l\bx"},
        {"insert of a tab's spaces", before.substr(0, 3) + "     " + before.substr(3), 11,
         "\x1b[4h     \x1b[4l"},
        {"Delete", before.substr(0, 3) + before.substr(4) + " ", 6, "\x1b[P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalState known;
        known.shifts = {screen_columns, screen_columns, false, true};
        Session session(entry_screen(), known);
        put_line(session.screen, 5, 3, before);
        place(session.screen, 5, 6);
        session.frame();
        put_line(session.screen, 5, 3, c.after);
        place(session.screen, 5, c.cursor_after);
        EXPECT_EQ(escaped(session.frame()), escaped(c.bytes));
        EXPECT_EQ(differences(session.terminal, session.screen), "");
        EXPECT_EQ(session.terminal.cursor(), Position(5, c.cursor_after));
        EXPECT_EQ(escaped(session.frame()), "");

        const std::string back = hand_back_sequence(session.renderer, session.screen, 25);
        EXPECT_EQ(back.find("\x1b[4l"), std::string("\x1b[0m\x1b[?7h").size());
    }
}

// Where the terminal cannot shift its cells, or where a shift would not be
// shorter, the cells are drawn in place.
TEST(RendererSequences, FramesWithoutAShift) {
    struct Case {
        const char* name;
        TerminalState known;
        std::function<void(ScreenState&)> change;
        std::string bytes;
    };
    const Case cases[] = {
        {"a terminal without ICH and DCH: the shifted cells drawn again", TerminalState{},
         [](ScreenState& s) {
             put_line(s, 5, 3, "ABCxDEFGH");
             place(s, 5, 7);
         },
         "\x1b[?25lxDEFGH\x1b[7G\x1b[?25h"},
        {"overwriting: no shift", shifting_terminal(),
         [](ScreenState& s) {
             put_line(s, 5, 6, "x");
             place(s, 5, 7);
         },
         "x"},
        {"a line moved right by six: one shift of six", shifting_terminal(),
         [](ScreenState& s) {
             put_line(s, 5, 3, "      ABCDEFGH");
             place(s, 5, 3);
         },
         "\b\b\b\x1b[6@"},
        {"other text: nothing lines up", shifting_terminal(),
         [](ScreenState& s) {
             put_line(s, 5, 3, "HGFEDCBA");
             place(s, 5, 11);
         },
         "\x1b[?25l\b\b\bHGFEDCBA\x1b[?25h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(entry_screen(), c.known);
        put_line(session.screen, 5, 3, "ABCDEFGH");
        place(session.screen, 5, 6);
        session.frame();
        c.change(session.screen);
        EXPECT_EQ(escaped(session.frame()), escaped(c.bytes));
        EXPECT_EQ(differences(session.terminal, session.screen), "");
        EXPECT_EQ(session.terminal.cursor(), Position(session.screen.row, session.screen.column));
    }
}

// Line entry hides the cursor as soon as a key arrives and shows it again
// once the line is shown: the hide alone may wait for the next frame.
TEST(RendererSequences, HeldHide) {
    Session session(entry_screen());

    session.screen.cursor_visible = false;
    EXPECT_EQ(session.frame(FrameKind::may_hold_hide), "");
    EXPECT_TRUE(session.terminal.cursor_visible);
    put_line(session.screen, 5, 3, "A");
    place(session.screen, 5, 4);
    session.screen.cursor_visible = true;
    EXPECT_EQ(session.frame(FrameKind::may_hold_hide), "A");
    EXPECT_TRUE(session.terminal.cursor_visible);

    // Held, then the program waits with the cursor hidden.
    session.screen.cursor_visible = false;
    EXPECT_EQ(session.frame(FrameKind::may_hold_hide), "");
    EXPECT_EQ(session.frame(), "\x1b[?25l");
    EXPECT_FALSE(session.terminal.cursor_visible);
    EXPECT_EQ(session.frame(), "");

    // Held, then a frame that draws sends the hide first.
    session.screen.cursor_visible = true;
    session.frame();
    session.screen.cursor_visible = false;
    EXPECT_EQ(session.frame(FrameKind::may_hold_hide), "");
    put_line(session.screen, 5, 4, "B");
    EXPECT_EQ(session.frame(FrameKind::may_hold_hide), "\x1b[?25lB");
    EXPECT_FALSE(session.terminal.cursor_visible);
    EXPECT_EQ(differences(session.terminal, session.screen), "");
}

// A mode change clears the screen in the new mode's colours: one colour
// change and one erase, and the text written after it in those colours.
TEST(RendererSequences, ModeChange) {
    ScreenState screen;
    set_screen_mode(screen, ScreenMode::graphics);
    locate(screen, 9, 23);
    print_text(screen, "TITLE");
    Session session(screen);
    EXPECT_EQ(differences(session.terminal, session.screen), "");
    EXPECT_EQ(colour_index(session.terminal.cell(9, 23).fg), colour_white);
    EXPECT_EQ(colour_index(session.terminal.cell(1, 1).bg), colour_black);

    set_screen_mode(session.screen, ScreenMode::text);
    print_text(session.screen, "ENTER");
    const std::string out = session.frame();
    EXPECT_EQ(escaped(out), escaped("\x1b[H\x1b[37mENTER\x1b[J"));
    EXPECT_EQ(differences(session.terminal, session.screen), "");
    EXPECT_EQ(colour_index(session.terminal.cell(1, 1).fg), colour_light_grey);
    EXPECT_EQ(colour_index(session.terminal.cell(9, 23).fg), colour_light_grey);
}

// Streaming text with the cursor hidden costs the glyphs alone, one frame
// per character, apart from the row changes.
TEST(RendererSequences, TextShownCharacterByCharacter) {
    ScreenState screen;
    Session session(screen);
    clear_screen(session.screen);
    session.frame();
    std::size_t bytes = 0;
    const std::string text =
        "HELLO WORLD AND MORE TEXT THAN ONE ROW HOLDS, "
        "SO THAT IT RUNS OVER INTO THE NEXT ROW OF THE SCREEN";
    for (char c : text) {
        print_text(session.screen, std::string(1, c));
        bytes += session.frame().size();
    }
    EXPECT_EQ(differences(session.terminal, session.screen), "");
    // Besides the glyphs: the home at the start, and at the row change LF
    // and a column move. A blank that is there already is passed over by
    // drawing it again.
    EXPECT_LE(bytes, text.size() + 3 + 5);
}

}  // namespace
}  // namespace kestrune
