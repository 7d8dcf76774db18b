// The exact bytes of the frames that matter most on a slow link, each checked
// against what a terminal emulator then shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/screen/emulated_terminal.h"

namespace kestrune {
namespace {

using namespace screen_test;

// Spells out control bytes, so that a failure shows the sequence.
std::string escaped(const std::string& bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        if (b == 0x1B) {
            out += "\\e";
        } else if (b == '\b') {
            out += "\\b";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b == '\n') {
            out += "\\n";
        } else if (b < 0x20 || b >= 0x7F) {
            const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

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
         [](ScreenState& s) { put_line(s, 9, 1, "Z"); }, "\x1b[?25l\x1b[9HZ\x1b[5;3H\x1b[?25h"},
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
