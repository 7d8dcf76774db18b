#include "console/screen/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "console/screen/glyphs.h"

namespace kestrune {
namespace {

using Position = std::pair<int, int>;  // (row, column), from 1

// A terminal emulator (libvterm) that the renderer's bytes are fed into,
// with what it reports: cells, cursor, bells, scrolled-off lines and the
// cells touched since the damage was last cleared.
class Terminal {
  public:
    explicit Terminal(int rows = screen_rows, int columns = screen_columns)
        : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        vterm_output_set_callback(vt_, &ignore_output, nullptr);
        screen_ = vterm_obtain_screen(vt_);
        static const VTermScreenCallbacks callbacks = {
            .damage = &on_damage,
            .moverect = nullptr,
            .movecursor = nullptr,
            .settermprop = &on_termprop,
            .bell = &on_bell,
            .resize = nullptr,
            .sb_pushline = &on_pushline,
            .sb_popline = nullptr,
        };
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_CELL);
        vterm_screen_reset(screen_, 1);
        damaged.clear();
    }
    ~Terminal() { vterm_free(vt_); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        return cell;
    }
    // The character shown in a cell; an erased cell shows a blank.
    char32_t character(int row, int column) const {
        const uint32_t c = cell(row, column).chars[0];
        return c == 0 ? U' ' : static_cast<char32_t>(c);
    }
    // count cells of a row from column, non-ASCII characters as '?'.
    std::string text(int row, int column, int count) const {
        std::string out;
        for (int c = column; c < column + count; ++c) {
            const char32_t ch = character(row, c);
            out.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
        }
        return out;
    }
    Position cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return {pos.row + 1, pos.col + 1};
    }

    // Fills every cell with '#' and hides the cursor, so that any cell the
    // renderer sends afterwards stands out.
    void scribble() {
        std::string bytes = "\x1b[0m\x1b[?25l";
        for (int row = 1; row <= rows_; ++row) {
            bytes += "\x1b[" + std::to_string(row) + ";1H" + std::string(columns_, '#');
        }
        feed(bytes);
        damaged.clear();
    }

    int rows() const { return rows_; }
    int columns() const { return columns_; }

    bool cursor_visible = true;
    int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
    int bells = 0;
    int scrolled_lines = 0;
    std::set<Position> damaged;

  private:
    static void ignore_output(const char*, size_t, void*) {}
    static int on_damage(VTermRect rect, void* user) {
        auto* self = static_cast<Terminal*>(user);
        for (int row = rect.start_row; row < rect.end_row; ++row) {
            for (int col = rect.start_col; col < rect.end_col; ++col) {
                self->damaged.insert({row + 1, col + 1});
            }
        }
        return 1;
    }
    static int on_termprop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<Terminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean != 0;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape = value->number;
        return 1;
    }
    static int on_bell(void* user) {
        ++static_cast<Terminal*>(user)->bells;
        return 1;
    }
    static int on_pushline(int, const VTermScreenCell*, void* user) {
        ++static_cast<Terminal*>(user)->scrolled_lines;
        return 1;
    }

    int rows_;
    int columns_;
    VTerm* vt_;
    VTermScreen* screen_ = nullptr;
};

int colour_index(const VTermColor& colour) {
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;
}

std::string describe(Position p) {
    std::string text = "(";
    text += std::to_string(p.first);
    text += ", ";
    text += std::to_string(p.second);
    text += ')';
    return text;
}

// Cells of the model that the terminal's top-left 80x25 does not show, glyph
// and colours; empty when it shows the model. The colours used here (0, 7
// and 15) have the same numbers in the PC and the ANSI palettes.
std::string differences(const Terminal& terminal, const ScreenState& screen) {
    std::string report;
    int count = 0;
    for (int row = 1; row <= screen_rows; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            const Cell& want = screen.cells[row - 1][column - 1];
            const VTermScreenCell got = terminal.cell(row, column);
            if (terminal.character(row, column) == cp437_to_unicode(want.glyph) &&
                colour_index(got.fg) == want.foreground &&
                colour_index(got.bg) == want.background) {
                continue;
            }
            if (++count <= 5) {
                report += describe({row, column}) + " code " + std::to_string(want.glyph) +
                          " shows U+" + std::to_string(got.chars[0]) + " colours " +
                          std::to_string(colour_index(got.fg)) + "/" +
                          std::to_string(colour_index(got.bg)) + "\n";
            }
        }
    }
    if (count > 5) report += std::to_string(count) + " cells differ\n";
    return report;
}

// Control bytes other than these would act on the terminal instead of
// being shown.
std::string stray_control_bytes(std::string_view bytes) {
    std::string stray;
    for (unsigned char b : bytes) {
        if (b < 0x20 && b != 0x1B && b != 0x07 && b != '\r' && b != '\n') {
            stray += std::to_string(b) + " ";
        }
    }
    return stray;
}

// A model with every glyph on rows 1 to 4, bright cells on row 10 and marks
// in the corners of the screen.
ScreenState busy_screen() {
    ScreenState screen;
    for (int code = 0; code < 256; ++code) {
        screen.cells[code / screen_columns][code % screen_columns].glyph =
            static_cast<std::uint8_t>(code);
    }
    locate(screen, 10, 5);
    print_text(screen, "plain ");
    for (std::uint8_t glyph : {'b', 'r', 'i', 'g', 'h', 't'}) {
        screen.cells[9][screen.column - 1] = Cell{glyph, colour_white, colour_black};
        ++screen.column;
    }
    print_text(screen, " plain");
    locate(screen, 25, 1);
    print_text(screen, "bottom left");
    locate(screen, 25, 80);
    write_glyph(screen, 'Z');
    return screen;
}

// The renderer after its first frame has gone to the terminal.
struct Session {
    explicit Session(ScreenState model, int rows = screen_rows, int columns = screen_columns)
        : terminal(rows, columns), screen(std::move(model)) {
        terminal.feed(terminal_setup_sequence());
        terminal.feed(frame());
    }
    std::string frame() {
        std::string out;
        render_screen(renderer, screen, out);
        terminal.feed(out);
        return out;
    }
    Terminal terminal;
    RendererState renderer;
    ScreenState screen;
};

TEST(Renderer, FirstFrameShowsEveryCell) {
    Terminal terminal;
    terminal.scribble();
    ScreenState screen = busy_screen();
    RendererState renderer;
    std::string out = terminal_setup_sequence();
    render_screen(renderer, screen, out);
    terminal.feed(out);

    EXPECT_EQ(differences(terminal, screen), "");
    EXPECT_EQ(terminal.character(1, 2), U'\u263A');
    EXPECT_EQ(terminal.character(25, 80), U'Z');
    EXPECT_EQ(terminal.scrolled_lines, 0);
    EXPECT_FALSE(terminal.cursor_visible);
    EXPECT_EQ(stray_control_bytes(out), "");
    EXPECT_TRUE(renderer.valid);
    EXPECT_EQ(renderer.shown, screen.cells);
}

TEST(Renderer, UnchangedModelSendsNothing) {
    Session session(busy_screen());
    EXPECT_EQ(session.frame(), "");

    session.screen.cursor_visible = true;
    EXPECT_NE(session.frame(), "");
    EXPECT_EQ(session.frame(), "");

    // Bells are sent even when nothing else changed, each once.
    beep(session.screen);
    beep(session.screen);
    EXPECT_EQ(session.frame(), "\a\a");
    EXPECT_EQ(session.screen.pending_bells, 0);
    EXPECT_EQ(session.terminal.bells, 2);
    EXPECT_EQ(session.frame(), "");
}

// After the first frame the terminal is scribbled over; a change of the model
// must bring back exactly the changed cells and touch no other.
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
             s.cells[6][0].glyph = 'a';
             s.cells[6][40].glyph = 'b';
             s.cells[6][79].glyph = 'c';
         }},
        {"the colours of a cell", [](ScreenState& s) { s.cells[9][12].foreground = 7; }},
        {"the bottom-right cell", [](ScreenState& s) { s.cells[24][79].glyph = 0xDB; }},
        {"a scroll of the window",
         [](ScreenState& s) {
             locate(s, 24, 1);
             new_line(s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(busy_screen());
        session.terminal.scribble();
        const ScreenState before = session.screen;
        c.change(session.screen);
        std::set<Position> changed;
        for (int row = 1; row <= screen_rows; ++row) {
            for (int column = 1; column <= screen_columns; ++column) {
                if (before.cells[row - 1][column - 1] !=
                    session.screen.cells[row - 1][column - 1]) {
                    changed.insert({row, column});
                }
            }
        }
        ASSERT_FALSE(changed.empty());

        const std::string out = session.frame();
        EXPECT_EQ(session.terminal.damaged, changed);
        for (int row = 1; row <= screen_rows; ++row) {
            for (int column = 1; column <= screen_columns; ++column) {
                const Position p{row, column};
                const char32_t want =
                    changed.contains(p)
                        ? cp437_to_unicode(session.screen.cells[row - 1][column - 1].glyph)
                        : U'#';
                ASSERT_EQ(session.terminal.character(row, column), want) << describe(p);
            }
        }
        EXPECT_EQ(session.terminal.scrolled_lines, 0);
        EXPECT_EQ(stray_control_bytes(out), "");
    }
}

TEST(Renderer, InvalidateRedrawsEverything) {
    ScreenState screen = busy_screen();
    screen.cursor_visible = true;
    Session session(screen);
    session.terminal.scribble();  // also hides the terminal's cursor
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
    session.terminal.feed("\x1b[?25h");
    invalidate_renderer(session.renderer);
    session.frame();
    EXPECT_FALSE(session.terminal.cursor_visible);
}

TEST(Renderer, BottomRightCellDoesNotScroll) {
    ScreenState screen;
    print_text(screen, "TOP");
    locate(screen, 25, 79);
    print_text(screen, "yz");
    Session session(screen);
    EXPECT_EQ(session.terminal.scrolled_lines, 0);
    EXPECT_EQ(differences(session.terminal, session.screen), "");

    session.screen.cells[24][79].glyph = '!';
    session.screen.cursor_visible = true;  // column 81 of row 25
    session.frame();
    EXPECT_EQ(session.terminal.scrolled_lines, 0);
    EXPECT_EQ(differences(session.terminal, session.screen), "");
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

    const std::string back = hand_back_sequence(renderer, screen, 25);
    EXPECT_NE(back.find("\x1b[?0c"), std::string::npos);
    EXPECT_EQ(back.find(" q"), std::string::npos);
}

// PC colour numbers become ANSI ones (blue and red, cyan and brown change
// places), and colours are sent only where they change within a frame.
TEST(Renderer, Colours) {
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
    for (const Case& c :
         {Case{1, 4, 1}, Case{2, 11, 6}, Case{3, 12, 3}, Case{4, 15, 0}, Case{5, 7, 0}}) {
        const VTermScreenCell cell = session.terminal.cell(1, c.column);
        EXPECT_EQ(colour_index(cell.fg), c.foreground) << "column " << c.column;
        EXPECT_EQ(colour_index(cell.bg), c.background) << "column " << c.column;
    }

    auto colour_changes = [](const std::string& out) {
        int count = 0;
        for (std::size_t at = out.find("\x1b[0;"); at != std::string::npos;
             at = out.find("\x1b[0;", at + 1)) {
            ++count;
        }
        return count;
    };
    invalidate_renderer(session.renderer);
    EXPECT_EQ(colour_changes(session.frame()), 5);  // 1/4, 14/3, 9/6, 15/0, then 7/0
    ScreenState plain;
    invalidate_renderer(session.renderer);
    session.screen = plain;
    EXPECT_EQ(colour_changes(session.frame()), 1);
}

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
            ASSERT_EQ(terminal.character(row, column), U' ') << describe({row, column});
        }
    }
    EXPECT_EQ(terminal.scrolled_lines, 0);

    // The column-81 state is shown on column 80, not beside the screen.
    locate(screen, 7, 80);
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
        // The screen content stays in view, moved up by the scroll.
        EXPECT_EQ(session.terminal.text(screen_rows - c.scrolled_lines, 1, 8), "line 25 ");
        EXPECT_EQ(session.terminal.text(1, 1, 7), c.scrolled_lines ? "line 2 " : "line 1 ");

        // Autowrap is back on: a row's worth and one more wraps.
        session.terminal.feed("\x1b[1;1H" + std::string(c.columns + 1, 'w'));
        EXPECT_EQ(session.terminal.character(2, 1), U'w');
    }
}

}  // namespace
}  // namespace kestrune
