// A terminal emulator (libvterm) for the renderer's tests, with a model
// comparison, a check for stray control bytes and a session that has shown
// its first frame.
#pragma once

#include <vterm.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen/renderer.h"
#include "console/text/glyphs.h"

namespace kestrune::screen_test {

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
        // Filled in by name on a value-initialised record, so that the
        // callbacks a newer libvterm adds (sb_clear in 0.3.3) stay empty.
        static const VTermScreenCallbacks callbacks = [] {
            VTermScreenCallbacks table{};
            table.damage = &on_damage;
            table.settermprop = &on_termprop;
            table.bell = &on_bell;
            table.sb_pushline = &on_pushline;
            return table;
        }();
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_CELL);
        vterm_screen_reset(screen_, 1);
        damaged.clear();
    }
    ~Terminal() { vterm_free(vt_); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // How the emulated terminal departs from libvterm, as some terminals do.
    struct Quirks {
        // tmux 3.3a: an insert (CSI n @) blanks only the cells it moved, so
        // where fewer than n cells lie right of the n it brings in, the
        // cells after the moved ones keep what they showed.
        bool insert_blanks_only_moved_cells = false;
        // GNU screen without its bce option: erases, inserts, deletes and
        // scrolls blank cells in the terminal's default colours, whatever
        // colours are in force.
        bool erases_in_default_colours = false;
    };
    Quirks quirks;

    // The bytes as the terminal takes them. With quirks, each sequence must
    // come whole within one call.
    void feed(std::string_view bytes) {
        if (!quirks.insert_blanks_only_moved_cells && !quirks.erases_in_default_colours) {
            write(bytes);
            return;
        }
        while (!bytes.empty()) {
            const std::size_t at = bytes.find("\x1b[");
            if (at == std::string_view::npos) {
                write(bytes);
                return;
            }
            write(bytes.substr(0, at));
            bytes.remove_prefix(at);
            std::size_t end = 2;
            while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
            if (end == bytes.size()) {
                write(bytes);
                return;
            }
            feed_sequence(bytes.substr(0, end + 1));
            bytes.remove_prefix(end + 1);
        }
    }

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
    void write(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    // One whole CSI sequence, with the quirks that touch it.
    void feed_sequence(std::string_view sequence) {
        const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
        const char final = sequence.back();
        const bool plain = parameters.find_first_not_of("0123456789;") == std::string_view::npos;
        if (!plain) {
            write(sequence);
            return;
        }
        const bool blanks = std::string_view("XKJMLP@ST").find(final) != std::string_view::npos;
        const std::string pen = pen_sequence();
        if (quirks.erases_in_default_colours && blanks) write("\x1b[39;49m");
        if (quirks.insert_blanks_only_moved_cells && final == '@') {
            insert_keeping_unmoved(sequence,
                                   parameters.empty() ? 1 : std::stoi(std::string(parameters)));
        } else {
            write(sequence);
        }
        if (quirks.erases_in_default_colours && blanks) write(pen);
    }

    // CSI n @ as tmux 3.3a does it: the cells from the cursor on move n
    // right, and only as many cells as moved are blanked.
    void insert_keeping_unmoved(std::string_view sequence, int count) {
        const Position at = cursor();
        const int right = columns_ - at.second + 1;
        count = std::clamp(count, 1, right);
        const int moved = right - count;
        std::vector<std::pair<int, VTermScreenCell>> kept;
        for (int column = at.second + moved; column < at.second + count; ++column) {
            kept.emplace_back(column, cell(at.first, column));
        }
        const std::string pen = pen_sequence();
        write(sequence);
        for (const auto& [column, old] : kept) {
            std::string bytes = "\x1b[" + std::to_string(at.first) + ';' + std::to_string(column) +
                                "H\x1b[0;" + colour_parameter(old.fg, 38) + ';' +
                                colour_parameter(old.bg, 48) + 'm';
            append_utf8(bytes, old.chars[0] == 0 ? U' ' : static_cast<char32_t>(old.chars[0]));
            write(bytes);
        }
        write("\x1b[" + std::to_string(at.first) + ';' + std::to_string(at.second) + 'H' + pen);
    }

    // SGR parameters for a colour: `base` 38 for the foreground, 48 for the
    // background.
    static std::string colour_parameter(const VTermColor& colour, int base) {
        if (base == 38 && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return "39";
        if (base == 48 && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return "49";
        if (VTERM_COLOR_IS_INDEXED(&colour)) {
            return std::to_string(base) + ";5;" + std::to_string(colour.indexed.idx);
        }
        return std::to_string(base) + ";2;" + std::to_string(colour.rgb.red) + ';' +
               std::to_string(colour.rgb.green) + ';' + std::to_string(colour.rgb.blue);
    }

    // The sequence that sets the colours in force again.
    std::string pen_sequence() const {
        VTermState* state = vterm_obtain_state(vt_);
        VTermValue foreground{};
        VTermValue background{};
        vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &foreground);
        vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &background);
        return "\x1b[" + colour_parameter(foreground.color, 38) + ';' +
               colour_parameter(background.color, 48) + 'm';
    }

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

inline int colour_index(const VTermColor& colour) {
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;
}

inline std::string describe(Position p) {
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
inline std::string differences(const Terminal& terminal, const ScreenState& screen) {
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

// Control bytes other than ESC, BEL and the cursor moves BS, CR and LF would
// act on the terminal instead of being shown.
inline std::string stray_control_bytes(std::string_view bytes) {
    std::string stray;
    for (unsigned char b : bytes) {
        if (b < 0x20 && b != 0x1B && b != 0x07 && b != '\b' && b != '\r' && b != '\n') {
            stray += std::to_string(b) + " ";
        }
    }
    return stray;
}

// The erases in the bytes (ECH, EL, ED, DL) but the redraw's erase of the
// whole terminal in its default colours, CSI 0 m CSI 2 J: those that blank
// cells in the colours in force on most terminals.
inline int coloured_erases(std::string bytes) {
    const std::string_view whole = "\x1b[0m\x1b[2J";
    for (std::size_t at = bytes.find(whole); at != std::string::npos; at = bytes.find(whole)) {
        bytes.erase(at, whole.size());
    }
    int count = 0;
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
         at = bytes.find("\x1b[", at + 1)) {
        const std::size_t end = bytes.find_first_not_of("0123456789;?", at + 2);
        if (end != std::string::npos &&
            std::string_view("XKJM").find(bytes[end]) != std::string_view::npos) {
            ++count;
        }
    }
    return count;
}

// A model with every glyph on rows 1 to 4, bright cells on row 10 and marks
// in the corners of the screen.
inline ScreenState busy_screen() {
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

// What the renderer knows of a terminal that inserts and deletes
// characters (ICH, DCH), as libvterm does.
inline TerminalState shifting_terminal() {
    TerminalState terminal;
    terminal.shifts = any_character_shifts;
    return terminal;
}

// The renderer after its first frame has gone to the terminal.
struct Session {
    explicit Session(ScreenState model, int rows = screen_rows, int columns = screen_columns)
        : Session(std::move(model), TerminalState{}, rows, columns) {}
    Session(ScreenState model, const TerminalState& known, int rows = screen_rows,
            int columns = screen_columns)
        : terminal(rows, columns), screen(std::move(model)) {
        renderer.terminal = known;
        terminal.feed(terminal_setup_sequence());
        terminal.feed(frame());
    }
    std::string frame(FrameKind kind = FrameKind::complete) {
        std::string out;
        render_screen(renderer, screen, out, kind);
        terminal.feed(out);
        return out;
    }
    Terminal terminal;
    RendererState renderer;
    ScreenState screen;
};

}  // namespace kestrune::screen_test
