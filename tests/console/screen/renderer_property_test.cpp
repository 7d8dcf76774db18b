// Random sequences of screen changes, shown frame by frame, must leave the
// terminal exactly as one full redraw of the final model leaves a fresh one:
// the cells with their colours, and the cursor's place, shape and
// visibility. Also on a terminal that draws every glyph outside ASCII two
// cells wide, since the renderer places the cursor again after such glyphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "console/screen/emulated_terminal.h"
#include "console/screen/listed_sequences.h"

namespace kestrune {
namespace {

using namespace screen_test;

// Makes every glyph outside ASCII advance the cursor by two cells, as a
// terminal that gives it an ambiguous or emoji width does; the cell beside
// it is left as it was.
std::string widen_glyphs(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        out.append(bytes, i, length);
        if (length > 1) out += "\x1b[C";
        i += length;
    }
    return out;
}

std::string cell_differences(const Terminal& got, const Terminal& want) {
    std::string report;
    for (int row = 1; row <= screen_rows; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            const VTermScreenCell a = got.cell(row, column);
            const VTermScreenCell b = want.cell(row, column);
            if (got.character(row, column) == want.character(row, column) &&
                colour_index(a.fg) == colour_index(b.fg) &&
                colour_index(a.bg) == colour_index(b.bg)) {
                continue;
            }
            if (report.size() < 400) {
                report += describe({row, column}) + " shows U+" +
                          std::to_string(got.character(row, column)) + " " +
                          std::to_string(colour_index(a.fg)) + "/" +
                          std::to_string(colour_index(a.bg)) + ", a redraw U+" +
                          std::to_string(want.character(row, column)) + " " +
                          std::to_string(colour_index(b.fg)) + "/" +
                          std::to_string(colour_index(b.bg)) + "\n";
            }
        }
    }
    return report;
}

class RandomChanges {
  public:
    explicit RandomChanges(unsigned seed) : random_(seed) {}

    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // Text of random codes, mostly plain characters, with the controls that
    // act (bell, tab, line ends, home, clear, the four cursor moves) and
    // glyphs from all of code page 437.
    std::string text() {
        std::string out;
        const int length = number(0, 90);
        for (int i = 0; i < length; ++i) {
            const int kind = number(0, 9);
            int code = kind < 6 ? number(32, 126) : kind < 8 ? number(0, 255) : number(28, 31);
            if (kind == 8 && number(0, 20) == 0) code = 12;
            out += static_cast<char>(code);
        }
        return out;
    }

    void change(ScreenState& s) {
        switch (number(0, 12)) {
            case 0:
            case 1:
            case 2:
                print_text(s, text());
                break;
            case 3:
                locate(s, number(1, s.key_legend ? window_bottom : screen_rows),
                       number(1, screen_columns));
                break;
            case 4:
                new_line(s);
                break;
            case 5:
                if (number(0, 3) == 0) clear_screen(s);
                break;
            case 6:
                if (number(0, 3) == 0) {
                    set_screen_mode(s, number(0, 1) ? ScreenMode::text : ScreenMode::graphics);
                }
                break;
            case 7:
                if (number(0, 4) == 0) set_key_legend(s, !s.key_legend);
                break;
            case 8:
                s.cursor_visible = !s.cursor_visible;
                break;
            case 9:
                s.cursor_shape = number(0, 1) ? CursorShape::underline : CursorShape::half_block;
                break;
            case 10: {
                // A cell in any colours of the palette.
                Cell& cell = s.cells[number(0, screen_rows - 1)][number(0, screen_columns - 1)];
                cell = Cell{static_cast<std::uint8_t>(number(0, 255)),
                            static_cast<std::uint8_t>(number(0, 15)),
                            static_cast<std::uint8_t>(number(0, 15))};
                break;
            }
            case 12: {
                // Lines printed at the bottom of the window scroll it.
                locate(s, number(20, window_bottom), 1);
                for (int lines = number(1, 4); lines > 0; --lines) {
                    print_line(s, std::string(static_cast<std::size_t>(number(10, 80)),
                                              static_cast<char>(number('A', 'Z'))));
                }
                break;
            }
            case 11: {
                // A line that got shorter: its last cells blanked.
                const int row = number(1, screen_rows);
                const int first = number(1, screen_columns);
                const int last = number(first, screen_columns);
                for (int column = first; column <= last; ++column) {
                    s.cells[row - 1][column - 1] = blank_cell(s.mode);
                }
                break;
            }
        }
        s.pending_bells = 0;
    }

  private:
    std::mt19937 random_;
};

// The terminal a full redraw of the model gives.
void expect_same_as_a_redraw(const Terminal& terminal, const ScreenState& model) {
    Terminal fresh;
    RendererState renderer;
    ScreenState copy = model;
    std::string out = terminal_setup_sequence();
    render_screen(renderer, copy, out);
    fresh.feed(out);
    ASSERT_EQ(cell_differences(terminal, fresh), "");
    ASSERT_EQ(terminal.cursor_visible, model.cursor_visible);
    if (model.cursor_visible) {
        ASSERT_EQ(terminal.cursor(), fresh.cursor());
        ASSERT_EQ(terminal.cursor_shape, fresh.cursor_shape);
    }
}

// How the terminal the frames go to differs from the plainest.
struct TerminalKind {
    bool wide_glyphs = false;     // every glyph outside ASCII two cells wide
    bool default_erases = false;  // erases give its default colours: none sent
    bool shifts = false;          // it inserts and deletes characters
    // an insert blanks only the cells it moved, as tmux 3.3a's does
    bool tmux_inserts = false;
    // it inserts in its insert mode, having no ICH
    bool insert_mode = false;
};

// The emulated terminal of that kind, and the renderer told what it does.
void set_up_kind(const TerminalKind& kind, Terminal& terminal, RendererState& renderer) {
    terminal.quirks.erases_in_default_colours = kind.default_erases;
    terminal.quirks.insert_blanks_only_moved_cells = kind.tmux_inserts;
    renderer.terminal.erase_paints_background = !kind.default_erases;
    renderer.terminal.shifts = kind.shifts ? any_character_shifts : CharacterShifts{};
    renderer.terminal.shifts.insert_blanks_only_moved_cells = kind.tmux_inserts;
    renderer.terminal.shifts.insert_mode = kind.insert_mode;
}

void run_random_sessions(TerminalKind kind) {
    const bool wide_glyphs = kind.wide_glyphs;
    const bool default_erases = kind.default_erases;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomChanges changes(seed);
        Terminal terminal;
        RendererState renderer;
        set_up_kind(kind, terminal, renderer);
        ScreenState screen;
        terminal.feed(terminal_setup_sequence());
        for (int step = 0; step < 80; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            for (int n = changes.number(1, 3); n > 0; --n) changes.change(screen);
            if (changes.number(0, 30) == 0) invalidate_renderer(renderer);
            const bool hold = changes.number(0, 2) == 0;
            std::string out;
            render_screen(renderer, screen, out,
                          hold ? FrameKind::may_hold_hide : FrameKind::complete);
            ASSERT_EQ(stray_control_bytes(out), "");
            ASSERT_EQ(unlisted_sequences(out), "");
            if (default_erases) {
                ASSERT_EQ(coloured_erases(out), 0);
            }
            // Rows leave the top of the terminal only through a scroll of
            // the window (libvterm counts the rows deleted there).
            const int scrolled_before = terminal.scrolled_lines;
            terminal.feed(wide_glyphs ? widen_glyphs(out) : out);
            if (out.find("\x1b[1;24r") == std::string::npos) {
                ASSERT_EQ(terminal.scrolled_lines, scrolled_before);
            }
            if (!hold) expect_same_as_a_redraw(terminal, screen);
        }
    }
}

TEST(RendererProperty, FramesByFrameGiveWhatARedrawGives) {
    run_random_sessions({});
    run_random_sessions({.shifts = true});
    run_random_sessions({.shifts = true, .tmux_inserts = true});
    run_random_sessions({.shifts = true, .insert_mode = true});
}

TEST(RendererProperty, GlyphsDrawnTwoCellsWideShiftNothing) {
    run_random_sessions({.wide_glyphs = true});
    run_random_sessions({.wide_glyphs = true, .shifts = true});
}

TEST(RendererProperty, NoErasesWhereTheyGiveTheDefaultColours) {
    run_random_sessions({.default_erases = true});
    run_random_sessions({.default_erases = true, .shifts = true});
    run_random_sessions({.default_erases = true, .shifts = true, .tmux_inserts = true});
    run_random_sessions({.default_erases = true, .shifts = true, .insert_mode = true});
}

// A line edited as line entry edits it: characters typed, inserted and
// overwritten, deleted before and under the cursor, spaces of a tab, groups
// typed ahead, the end erased, the cursor moved; shown from a random cell,
// over as many rows as it needs.
class RandomEdits {
  public:
    explicit RandomEdits(unsigned seed) : random_(seed) {}

    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    char character() {
        return static_cast<char>(number(0, 7) == 0 ? number(0, 255) : number(32, 126));
    }

    void edit(std::string& line, int& cursor) {
        const auto at = static_cast<std::size_t>(cursor);
        switch (number(0, 9)) {
            case 0:
            case 1:
            case 2:
                if (line.size() < 255) line.insert(at, 1, character());
                ++cursor;
                break;
            case 3: {
                std::string group;
                for (int n = number(2, 16); n > 0; --n) group += character();
                if (line.size() + group.size() <= 255) {
                    line.insert(at, group);
                    cursor += static_cast<int>(group.size());
                }
                break;
            }
            case 4:
                if (cursor > 0) line.erase(at - 1, 1);
                cursor = std::max(cursor - 1, 0);
                break;
            case 5:
                if (at < line.size()) line.erase(at, 1);
                break;
            case 6:
                if (at < line.size()) line[at] = character();
                break;
            case 7: {
                const int spaces = 8 - cursor % 8;
                if (line.size() + static_cast<std::size_t>(spaces) <= 255) {
                    line.insert(at, static_cast<std::size_t>(spaces), ' ');
                    cursor += spaces;
                }
                break;
            }
            case 8:
                cursor = number(0, static_cast<int>(line.size()));
                break;
            case 9:
                if (number(0, 5) == 0) line.erase(at);
                break;
        }
        cursor = std::min(cursor, static_cast<int>(line.size()));
    }

  private:
    std::mt19937 random_;
};

// The line into the model from (row, column) on, the cells it no longer
// covers blanked, and the cursor on the cell of its index.
void show_line(ScreenState& screen, int row, int column, const std::string& line, int cursor,
               std::size_t longest) {
    const int start = (row - 1) * screen_columns + column - 1;
    for (std::size_t i = 0; i < std::max(line.size(), longest); ++i) {
        const int cell = start + static_cast<int>(i);
        if (cell >= window_bottom * screen_columns) break;
        screen.cells[cell / screen_columns][cell % screen_columns] =
            i < line.size()
                ? Cell{static_cast<std::uint8_t>(line[i]), blank_cell(screen.mode).foreground,
                       blank_cell(screen.mode).background}
                : blank_cell(screen.mode);
    }
    const int at = std::min(start + cursor, window_bottom * screen_columns - 1);
    screen.row = at / screen_columns + 1;
    screen.column = at % screen_columns + 1;
}

TEST(RendererProperty, LineEditsGiveWhatARedrawGives) {
    for (const TerminalKind kind :
         {TerminalKind{.shifts = true}, TerminalKind{.wide_glyphs = true, .shifts = true},
          TerminalKind{.default_erases = true, .shifts = true},
          TerminalKind{.shifts = true, .tmux_inserts = true},
          TerminalKind{.default_erases = true, .shifts = true, .tmux_inserts = true},
          TerminalKind{.shifts = true, .insert_mode = true},
          TerminalKind{.wide_glyphs = true, .shifts = true, .insert_mode = true},
          TerminalKind{.default_erases = true, .shifts = true, .insert_mode = true}}) {
        SCOPED_TRACE(std::string(kind.wide_glyphs ? "wide glyphs " : "") +
                     (kind.default_erases ? "default erases " : "") +
                     (kind.tmux_inserts ? "tmux inserts " : "") +
                     (kind.insert_mode ? "insert mode" : ""));
        int shifted_frames = 0;
        for (unsigned seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            RandomEdits edits(seed);
            Terminal terminal;
            RendererState renderer;
            set_up_kind(kind, terminal, renderer);
            ScreenState screen;
            if (edits.number(0, 1) == 1) set_screen_mode(screen, ScreenMode::graphics);
            screen.cursor_visible = true;
            const int row = edits.number(1, 20);
            const int column = edits.number(1, screen_columns);
            terminal.feed(terminal_setup_sequence());
            std::string line;
            int cursor = 0;
            std::size_t longest = 0;
            for (int step = 0; step < 100; ++step) {
                SCOPED_TRACE("step " + std::to_string(step));
                edits.edit(line, cursor);
                show_line(screen, row, column, line, cursor, longest);
                longest = std::max(longest, line.size());
                screen.cursor_shape =
                    edits.number(0, 1) ? CursorShape::underline : CursorShape::half_block;
                std::string out;
                render_screen(renderer, screen, out);
                ASSERT_EQ(stray_control_bytes(out), "");
                ASSERT_EQ(unlisted_sequences(out), "");
                if (out.find('@') != std::string::npos || out.find('P') != std::string::npos) {
                    ++shifted_frames;
                }
                terminal.feed(kind.wide_glyphs ? widen_glyphs(out) : out);
                expect_same_as_a_redraw(terminal, screen);
            }
        }
        // The edits were shown by shifts, not only by drawing.
        EXPECT_GT(shifted_frames, 0);
    }
}

}  // namespace
}  // namespace kestrune
