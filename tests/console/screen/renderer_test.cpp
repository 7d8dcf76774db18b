#include "console/screen/renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "console/screen/emulated_terminal.h"
#include "tests/support/escaped.h"

namespace kestrune {
namespace {

using namespace screen_test;
using testing::escaped;

// The terminal is scribbled over before the first frame, so a cell that the frame leaves out keeps
// its old mark and shows up in differences(). A blank terminal would hide missing blanks.
TEST(Renderer, FirstFrameShowsEveryCell) {
    Terminal terminal;
    terminal.scribble();
    ScreenState screen = busy_screen();
    RendererState renderer;
    // The setup sequence and the frame share one string and are fed together, setup first, because
    // render_screen adds to out and does not replace it. This is also why later frames clear out
    // before rendering.
    std::string out = terminal_setup_sequence();
    render_screen(renderer, screen, out);
    terminal.feed(out);

    EXPECT_EQ(differences(terminal, screen), "");
    // The model stores code page 437 codes while the terminal shows Unicode: code 1 there is the
    // smiling face U+263A.
    EXPECT_EQ(terminal.character(1, 2), U'\u263A');
    // The last cell of the last row is the delicate one: on a terminal that wraps, writing it may
    // scroll everything up, which the count of scrolled lines on the next line would reveal.
    EXPECT_EQ(terminal.character(25, 80), U'Z');
    EXPECT_EQ(terminal.scrolled_lines, 0);
    EXPECT_FALSE(terminal.cursor_visible);
    EXPECT_EQ(stray_control_bytes(out), "");
    EXPECT_TRUE(renderer.valid);
    // After a frame, shown equals the model's cells. The next frame is worked out against this
    // copy, so a mismatch here would make later frames skip or repeat cells.
    EXPECT_EQ(renderer.shown, screen.cells);
}

// Where erases give the terminal's default colours (GNU screen), the first
// frame paints every blank in the mode's colours itself.
TEST(Renderer, FirstFrameWithoutColouredErases) {
    Terminal terminal;
    terminal.scribble();
    ScreenState screen = busy_screen();
    RendererState renderer;
    // This must be set before the first render_screen, since it decides how that frame erases.
    renderer.terminal.erase_paints_background = false;
    std::string out = terminal_setup_sequence();
    render_screen(renderer, screen, out);
    terminal.feed(out);
    EXPECT_EQ(differences(terminal, screen), "");
    // The reset to default colours comes directly before the full erase, so the erase itself
    // carries no colour and coloured_erases() finds none. The blanks then have to be written as
    // characters to get the mode's background.
    EXPECT_NE(out.find("\x1b[0m\x1b[2J"), std::string::npos);
    EXPECT_EQ(coloured_erases(out), 0);

    // A cleared screen: blanks drawn, no erase.
    clear_screen(screen);
    out.clear();
    render_screen(renderer, screen, out);
    terminal.feed(out);
    EXPECT_EQ(differences(terminal, screen), "");
    EXPECT_EQ(coloured_erases(out), 0);
}

// Checks that a frame is a difference: cells, cursor visibility and bells cost bytes once when
// they change, and an unchanged model gives an empty string.
TEST(Renderer, UnchangedModelSendsNothing) {
    Session session(busy_screen());
    EXPECT_EQ(session.frame(), "");

    session.screen.cursor_visible = true;
    EXPECT_NE(session.frame(), "");
    EXPECT_EQ(session.frame(), "");

    // Bells are sent even when nothing else changed, each once.
    beep(session.screen);
    beep(session.screen);
    // Two beeps give exactly two BEL bytes and nothing else. Rendering also sets the model's
    // pending_bells back to 0; without that, the frame after this one would ring again.
    EXPECT_EQ(session.frame(), "\a\a");
    EXPECT_EQ(session.screen.pending_bells, 0);
    EXPECT_EQ(session.terminal.bells, 2);
    EXPECT_EQ(session.frame(), "");
}

// After the first frame the terminal is scribbled over; a change of the model
// must bring back exactly the changed cells. Other cells are touched only by
// an erase over cells that show the same blank already, or by drawing a
// plain character again where that is shorter than moving past it.
TEST(Renderer, SendsOnlyTheChangedCells) {
    struct Case {
        const char* name;
        std::function<void(ScreenState&)> change;
    };
    const Case cases[] = {
        {"one cell",
         [](ScreenState& s) {
             locate(s, 10, 20);
             print_text(s, "X");
         }},
        {"a run of cells",
         [](ScreenState& s) {
             locate(s, 5, 3);
             print_text(s, "runs!");
         }},
        {"cells far apart on one row",
         [](ScreenState& s) {
             // The indices of cells count from 0, so these are columns 1, 41 and 80 of row 7: both
             // ends of a row and a cell in the middle, with long unchanged gaps that the renderer
             // has to cross.
             s.cells[6][0].glyph = 'a';
             s.cells[6][40].glyph = 'b';
             s.cells[6][79].glyph = 'c';
         }},
        {"the colours of a cell", [](ScreenState& s) { s.cells[9][12].foreground = 7; }},
        {"the bottom-right cell", [](ScreenState& s) { s.cells[24][79].glyph = 0xDB; }},
        {"a row blanked to its end",
         [](ScreenState& s) {
             // Columns 5 to 80 of row 2 become blanks in the mode's colours, a run that reaches
             // the end of the row and so can be erased instead of drawn.
             for (int column = 5; column <= screen_columns; ++column) {
                 s.cells[1][column - 1] = blank_cell(s.mode);
             }
         }},
        {"the screen cleared", [](ScreenState& s) { clear_screen(s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters. The Session draws the first frame, then the scribble changes the
        // terminal only, so the renderer still believes the old frame is visible. The copy for
        // comparison is taken just before the change is made to the model.
        Session session(busy_screen());
        session.terminal.scribble();
        const ScreenState before = session.screen;
        c.change(session.screen);
        // Positions here count from 1, as the terminal's do, while the cells are indexed from 0;
        // hence the row - 1 and column - 1 below.
        std::set<Position> changed;
        for (int row = 1; row <= screen_rows; ++row) {
            for (int column = 1; column <= screen_columns; ++column) {
                // Codes 0 and 32 look the same: both are blanks.
                const Cell& was = before.cells[row - 1][column - 1];
                const Cell& is = session.screen.cells[row - 1][column - 1];
                if (cp437_to_unicode(was.glyph) != cp437_to_unicode(is.glyph) ||
                    was.foreground != is.foreground || was.background != is.background) {
                    changed.insert({row, column});
                }
            }
        }
        // A case whose change has no visible effect would pass the loop below without testing a
        // redraw, so it fails here.
        ASSERT_FALSE(changed.empty());

        const std::string out = session.frame();
        for (int row = 1; row <= screen_rows; ++row) {
            for (int column = 1; column <= screen_columns; ++column) {
                const Position p{row, column};
                const Cell& want = session.screen.cells[row - 1][column - 1];
                if (changed.contains(p)) {
                    // A changed cell must have been written by this frame. It then goes on to the
                    // comparison of characters at the end of the loop body, which the two other
                    // branches skip.
                    ASSERT_TRUE(session.terminal.damaged.contains(p)) << describe(p);
                } else if (session.terminal.damaged.contains(p)) {
                    // Erased or passed over: it shows the model's cell, as before.
                    ASSERT_EQ(session.terminal.character(row, column), cp437_to_unicode(want.glyph))
                        << "drawn again " << describe(p);
                    continue;
                } else {
                    // An untouched cell still carries the '#' of the scribble. Any other character
                    // would mean that it was written without being recorded as damaged.
                    ASSERT_EQ(session.terminal.character(row, column), U'#') << describe(p);
                    continue;
                }
                ASSERT_EQ(session.terminal.character(row, column), cp437_to_unicode(want.glyph))
                    << describe(p);
            }
        }
        // Nothing outside the 80x25 screen, nor any scroll.
        for (const Position& p : session.terminal.damaged) {
            ASSERT_LE(p.first, screen_rows);
            ASSERT_LE(p.second, screen_columns);
        }
        EXPECT_EQ(session.terminal.scrolled_lines, 0);
        EXPECT_EQ(stray_control_bytes(out), "");
    }
}

// A scroll of the text window is shown by scrolling the terminal's rows 1
// to 24, when that is shorter than drawing them again; row 25 stays.
TEST(Renderer, WindowScroll) {
    struct Case {
        const char* name;
        int scrolls;
        int every;           // text on the rows that are multiples of this
        std::size_t length;  // of each row's text
        bool scrolled;       // whether the terminal is scrolled
    };
    // In the last case only row 24 has text, the two characters "24", so drawing them again on row
    // 23 and blanking the rest costs less than setting up a scroll. With every = 8, rows 8, 16 and
    // 24 hold 48 characters each and the scroll wins.
    const Case cases[] = {
        {"one row", 1, 1, 48, true},
        {"three rows", 3, 1, 48, true},
        {"a few long rows", 1, 8, 48, true},
        {"one short row: drawn again", 1, 24, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenState screen;
        for (int row = c.every; row <= window_bottom; row += c.every) {
            locate(screen, row, 1);
            // Each row gets its own number and its own letter: row 3 is "3" followed by d's, row
            // 24 is "24" followed by y's, both cut to the case's length. Neighbouring rows thus
            // differ in nearly every column, and a scroll cannot be made up for by changing a few
            // cells.
            const std::string text = std::to_string(row) + std::string(60, 'a' + row % 26);
            print_text(screen, text.substr(0, c.length));
        }
        locate(screen, 25, 1);
        print_text(screen, "the bottom row");
        Session session(screen);
        for (int i = 0; i < c.scrolls; ++i) {
            // A line end on the last row of the window scrolls the model by one row. Several of
            // them happen before the next frame, so the renderer has to recognise a shift of three
            // rows from the cells as a whole.
            locate(session.screen, window_bottom, 1);
            new_line(session.screen);
        }
        print_text(session.screen, "new");
        const std::string out = session.frame();
        EXPECT_EQ(differences(session.terminal, session.screen), "");
        EXPECT_EQ(session.terminal.text(25, 1, 14), "the bottom row");
        // This sequence limits the terminal's scrolling region to rows 1 to 24, which keeps row 25
        // in place. It serves as the sign that the frame scrolled instead of drawing.
        EXPECT_EQ(out.find("\x1b[1;24r") != std::string::npos, c.scrolled) << out.size();
        if (c.scrolled) {
            // One text row alone is 48 characters, so a frame under 40 bytes cannot have drawn any
            // moved row again. It has room only for the scroll, the cursor movement and "new".
            EXPECT_LT(out.size(), 40u);
        }
        EXPECT_EQ(stray_control_bytes(out), "");
    }
}

// Covers a terminal whose contents no longer match the renderer's record: the renderer cannot
// notice this itself, and only invalidate_renderer leads to a full redraw.
TEST(Renderer, InvalidateRedrawsEverything) {
    ScreenState screen = busy_screen();
    screen.cursor_visible = true;
    Session session(screen);
    session.terminal.scribble();  // also hides the terminal's cursor
    // The frame is empty although the terminal is full of marks, because the model still equals
    // what the renderer last sent.
    EXPECT_EQ(session.frame(), "");

    invalidate_renderer(session.renderer);
    EXPECT_FALSE(session.renderer.valid);
    session.frame();
    EXPECT_EQ(differences(session.terminal, session.screen), "");
    EXPECT_TRUE(session.terminal.cursor_visible);
    EXPECT_EQ(session.terminal.cursor(), Position(25, 80));

    // A hidden cursor is hidden again, whatever the terminal did meanwhile.
    session.screen.cursor_visible = false;
    session.frame();
    // This goes straight to the terminal, so the renderer's record still says hidden. The redraw
    // must send the hiding sequence again and not skip it as unchanged.
    session.terminal.feed("\x1b[?25h");
    invalidate_renderer(session.renderer);
    session.frame();
    EXPECT_FALSE(session.terminal.cursor_visible);
}

// Writes the last cell twice, once as part of a full frame and once as the only changed cell,
// since each may take a different path through the renderer.
TEST(Renderer, BottomRightCellDoesNotScroll) {
    ScreenState screen;
    print_text(screen, "TOP");
    locate(screen, 25, 79);
    // The two characters fill columns 79 and 80 of row 25 and leave the model's cursor in column
    // 81, which the terminal does not have.
    print_text(screen, "yz");
    Session session(screen);
    EXPECT_EQ(session.terminal.scrolled_lines, 0);
    EXPECT_EQ(differences(session.terminal, session.screen), "");

    session.screen.cells[24][79].glyph = '!';
    session.screen.cursor_visible = true;  // column 81 of row 25
    session.frame();
    EXPECT_EQ(session.terminal.scrolled_lines, 0);
    EXPECT_EQ(differences(session.terminal, session.screen), "");
    // Column 81 of the model is shown as column 80, the last real one.
    EXPECT_EQ(session.terminal.cursor(), Position(25, 80));
}

TEST(Renderer, CursorFollowsTheModel) {
    struct Step {
        const char* name;
        std::function<void(ScreenState&)> change;
        bool visible;
        Position position;  // checked while visible
        int shape;          // checked while visible
    };
    // The steps run in order on one session, so each starts from the state the one before left.
    // For example "abc" written at (3, 5) ends at (3, 8), and 73 more characters from there fill
    // columns 8 to 80 and leave the model in column 81.
    const Step steps[] = {
        {"shown as an underline",
         [](ScreenState& s) {
             locate(s, 12, 40);
             s.cursor_visible = true;
         },
         true,
         {12, 40},
         VTERM_PROP_CURSORSHAPE_UNDERLINE},
        {"moved without any cell changing",
         [](ScreenState& s) { locate(s, 3, 5); },
         true,
         {3, 5},
         VTERM_PROP_CURSORSHAPE_UNDERLINE},
        {"a half block, shown as a block",
         [](ScreenState& s) { s.cursor_shape = CursorShape::half_block; },
         true,
         {3, 5},
         VTERM_PROP_CURSORSHAPE_BLOCK},
        {"after cells were drawn",
         [](ScreenState& s) { print_text(s, "abc"); },
         true,
         {3, 8},
         VTERM_PROP_CURSORSHAPE_BLOCK},
        {"cells changed away from the cursor",
         [](ScreenState& s) { s.cells[19][10].glyph = '*'; },
         true,
         {3, 8},
         VTERM_PROP_CURSORSHAPE_BLOCK},
        {"column 81 shown in column 80",
         [](ScreenState& s) { print_text(s, std::string(73, 'x')); },
         true,
         {3, 80},
         VTERM_PROP_CURSORSHAPE_BLOCK},
        {"hidden", [](ScreenState& s) { s.cursor_visible = false; }, false, {}, 0},
        {"hidden while writing and moving",
         [](ScreenState& s) {
             // From column 81 of row 3 the word goes to row 4, and its line end leaves the cursor
             // at (5, 1). Nothing of this is checked while the cursor is hidden; the next step,
             // which only shows it, expects the new place and shape.
             print_line(s, "more");
             s.cursor_shape = CursorShape::underline;
         },
         false,
         {},
         0},
        {"shown again with the new shape and place",
         [](ScreenState& s) { s.cursor_visible = true; },
         true,
         {5, 1},
         VTERM_PROP_CURSORSHAPE_UNDERLINE},
        {"a new line while shown",
         [](ScreenState& s) { new_line(s); },
         true,
         {6, 1},
         VTERM_PROP_CURSORSHAPE_UNDERLINE},
    };
    Session session{ScreenState{}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(session.screen);
        session.frame();
        EXPECT_EQ(differences(session.terminal, session.screen), "");
        EXPECT_EQ(session.terminal.cursor_visible, step.visible);
        // A hidden cursor may be left anywhere and with any shape, so the two are compared only
        // while it is visible.
        if (step.visible) {
            EXPECT_EQ(session.terminal.cursor(), step.position);
            EXPECT_EQ(session.terminal.cursor_shape, step.shape);
        }
    }
}

TEST(Renderer, LinuxConsoleCursorShapes) {
    RendererState renderer;
    renderer.linux_console = true;
    ScreenState screen;
    screen.cursor_visible = true;
    std::string out;
    render_screen(renderer, screen, out);
    EXPECT_NE(out.find("\x1b[?2c"), std::string::npos);
    EXPECT_EQ(out.find(" q"), std::string::npos);

    screen.cursor_shape = CursorShape::half_block;
    out.clear();
    render_screen(renderer, screen, out);
    EXPECT_NE(out.find("\x1b[?4c"), std::string::npos);
    EXPECT_EQ(out.find(" q"), std::string::npos);

    // The shape at start is given back by the terminal back end, which
    // knows it; the renderer's hand-back sends none.
    const std::string back = hand_back_sequence(renderer, screen, 25);
    EXPECT_EQ(back.find("\x1b[?0c"), std::string::npos);
    EXPECT_EQ(back.find(" q"), std::string::npos);
}

// PC colour numbers become ANSI ones (blue and red, cyan and brown change
// places), and colours are sent only where they change within a frame.
TEST(Renderer, Colours) {
    // The members of Cell are the glyph, the foreground and the background, in PC numbers.
    ScreenState screen;
    screen.cells[0][0] = Cell{'a', 1, 4};
    screen.cells[0][1] = Cell{'b', 14, 3};
    screen.cells[0][2] = Cell{'c', 9, 6};
    screen.cells[0][3] = Cell{'d', colour_white, colour_black};
    Session session(screen);
    struct Case {
        int column;
        int foreground;
        int background;
    };
    // The conversion swaps the bits for 1 and 4 and keeps those for 2 and 8: 14 is 8+4+2 and
    // becomes 8+2+1 = 11, 9 is 8+1 and becomes 8+4 = 12, while 15 and 0 stay. Column 5 was never
    // written and shows a blank in 7 on 0.
    for (const Case& c :
         {Case{1, 4, 1}, Case{2, 11, 6}, Case{3, 12, 3}, Case{4, 15, 0}, Case{5, 7, 0}}) {
        const VTermScreenCell cell = session.terminal.cell(1, c.column);
        EXPECT_EQ(colour_index(cell.fg), c.foreground) << "column " << c.column;
        EXPECT_EQ(colour_index(cell.bg), c.background) << "column " << c.column;
    }

    // Counts the sequences that set colours: after each "\x1b[" it skips digits and semicolons and
    // looks at the next character. "\x1b[0;34m" counts, "\x1b[2J" ends in J and does not, and
    // "\x1b[?25h" stops at the question mark.
    auto colour_changes = [](const std::string& out) {
        int count = 0;
        for (std::size_t at = out.find("\x1b["); at != std::string::npos;
             at = out.find("\x1b[", at + 1)) {
            const std::size_t end = out.find_first_not_of("0123456789;", at + 2);
            if (end != std::string::npos && out[end] == 'm') ++count;
        }
        return count;
    };
    // The erase of the redraw in 7/0, then 1/4, 14/3, 9/6 and 15/0; the
    // blanks after them are the erase's.
    invalidate_renderer(session.renderer);
    EXPECT_EQ(colour_changes(session.frame()), 5);
    ScreenState plain;
    invalidate_renderer(session.renderer);
    session.screen = plain;
    // A screen of nothing but default blanks is covered by the erase, so the colours are set once
    // for it and not again.
    EXPECT_EQ(colour_changes(session.frame()), 1);
}

// tmux 3.3a blanks only the cells an insert moved. A Tab typed in insert
// mode at row 3, column 67 of a full row brings in 8 blanks where 6 cells
// move: the two cells after the 6 blanked keep what they showed (the old
// row's cells of columns 73 and 74) unless the renderer draws them.
TEST(Renderer, InsertThatMovesFewerCellsThanItBringsIn) {
    struct Case {
        const char* name;
        bool tmux_inserts;   // the emulated terminal is tmux 3.3a
        bool renderer_told;  // the renderer's record knows it
        bool shows_model;
    };
    const Case cases[] = {
        {"another terminal", false, false, true},
        {"tmux 3.3a, the renderer told", true, true, true},
        // The emulated terminal's own check: without the record's care, the
        // old cells stay.
        {"tmux 3.3a, the renderer not told", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenState screen;
        std::string row;
        while (row.size() < screen_columns) row += "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        locate(screen, 3, 1);
        print_text(screen, row.substr(0, screen_columns));
        locate(screen, 3, 67);
        screen.cursor_visible = true;
        TerminalState known = shifting_terminal();
        known.shifts.insert_blanks_only_moved_cells = c.renderer_told;
        Session session(std::move(screen), known);
        session.terminal.quirks.insert_blanks_only_moved_cells = c.tmux_inserts;
        const std::string inserted = std::string(8, ' ') + row.substr(66, 6);
        locate(session.screen, 3, 67);
        print_text(session.screen, inserted);
        locate(session.screen, 3, 75);
        const std::string out = session.frame();
        EXPECT_NE(out.find("\x1b[8@"), std::string::npos) << escaped(out);
        EXPECT_EQ(differences(session.terminal, session.screen).empty(), c.shows_model)
            << session.terminal.text(3, 67, 14);
        if (!c.shows_model) {
            EXPECT_EQ(session.terminal.text(3, 73, 2), row.substr(72, 2));
        }
    }
}

// On a terminal of 30 rows and 100 columns the screen takes the top left 80x25 cells, and the rest
// must be blank.
TEST(Renderer, LargerTerminalShowsTheScreenTopLeft) {
    Terminal terminal(30, 100);
    terminal.scribble();
    ScreenState screen = busy_screen();
    RendererState renderer;
    std::string out = terminal_setup_sequence();
    render_screen(renderer, screen, out);
    terminal.feed(out);
    EXPECT_EQ(differences(terminal, screen), "");
    for (int row = 1; row <= 30; ++row) {
        for (int column = 1; column <= 100; ++column) {
            if (row <= screen_rows && column <= screen_columns) continue;
            // The scribble reached these cells too, so a blank here shows that the first frame
            // cleared the area around the screen.
            ASSERT_EQ(terminal.character(row, column), U' ') << describe({row, column});
        }
    }
    EXPECT_EQ(terminal.scrolled_lines, 0);

    // The column-81 state is shown on column 80, not beside the screen.
    locate(screen, 7, 80);
    // Writing in column 80 puts the model's cursor in column 81. This terminal does have such a
    // column, so the terminal's own right edge does not hold the cursor back and the renderer must
    // limit it to 80.
    write_glyph(screen, 'q');
    screen.cursor_visible = true;
    out.clear();
    render_screen(renderer, screen, out);
    terminal.feed(out);
    EXPECT_EQ(terminal.cursor(), Position(7, 80));
    EXPECT_EQ(terminal.character(7, 80), U'q');
}

TEST(Renderer, HandBack) {
    struct Case {
        int rows;
        int columns;
        Position model_cursor;
        Position terminal_cursor;
        int scrolled_lines;
    };
    const Case cases[] = {
        {25, 80, {10, 1}, {10, 1}, 0},  {25, 80, {10, 5}, {11, 1}, 0},
        {25, 80, {10, 81}, {11, 1}, 0}, {25, 80, {24, 5}, {25, 1}, 0},
        {25, 80, {25, 1}, {25, 1}, 0},  {25, 80, {25, 5}, {25, 1}, 1},
        {30, 100, {25, 5}, {26, 1}, 0}, {30, 100, {24, 81}, {25, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, model cursor " + describe(c.model_cursor));
        ScreenState screen;
        for (int row = 1; row <= screen_rows; ++row) {
            locate(screen, row, 1);
            print_text(screen, "line " + std::to_string(row));
        }
        screen.row = c.model_cursor.first;
        screen.column = c.model_cursor.second;
        screen.cursor_visible = false;
        Session session(screen, c.rows, c.columns);
        ASSERT_FALSE(session.terminal.cursor_visible);

        const std::string back = hand_back_sequence(session.renderer, session.screen, c.rows);
        EXPECT_EQ(stray_control_bytes(back), "");
        session.terminal.feed(back);
        EXPECT_TRUE(session.terminal.cursor_visible);
        EXPECT_EQ(session.terminal.cursor_shape, VTERM_PROP_CURSORSHAPE_BLOCK);  // its default
        EXPECT_EQ(session.terminal.cursor(), c.terminal_cursor);
        EXPECT_EQ(session.terminal.scrolled_lines, c.scrolled_lines);
        // The screen content above the cursor's line stays in view, moved up
        // by the scroll; from that line down the rows are erased in the
        // terminal's default colours, where the shell writes next.
        EXPECT_EQ(session.terminal.text(1, 1, 7), c.scrolled_lines ? "line 2 " : "line 1 ");
        const int first_erased = c.terminal_cursor.first;
        for (int row = 1; row <= c.rows; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            const int line = row + c.scrolled_lines;
            const std::string text = session.terminal.text(row, 1, 8);
            if (row < first_erased) {
                EXPECT_EQ(text.substr(0, 5 + std::to_string(line).size()),
                          "line " + std::to_string(line));
                continue;
            }
            EXPECT_EQ(text, "        ");
            for (int column = 1; column <= c.columns; ++column) {
                const VTermScreenCell cell = session.terminal.cell(row, column);
                ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << "column " << column;
            }
        }

        // Autowrap is back on: a row's worth and one more wraps.
        session.terminal.feed("\x1b[1;1H" + std::string(c.columns + 1, 'w'));
        EXPECT_EQ(session.terminal.character(2, 1), U'w');
    }
}

}  // namespace
}  // namespace kestrune
