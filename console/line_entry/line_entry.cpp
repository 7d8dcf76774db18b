#include "console/line_entry/line_entry.h"

#include <algorithm>
#include <string>

#include "console/errors/run_error.h"
#include "console/keyboard/line_buffer.h"
#include "console/runtime/input_waits.h"

namespace kestrune {

namespace {

// ----------------------------------------------------------------------------
// Showing the line being edited

// Where line entry shows its line: the cell of index 0, counted as an
// offset from column 1 of start_row, so that wrapping is plain arithmetic.
struct EntryView {
    int start_row = 1;
    int start_offset = 0;  // column of index 0, minus 1
    std::size_t shown_length = 0;
};

int row_of(const EntryView& view, std::size_t index) {
    return view.start_row + static_cast<int>((view.start_offset + index) / screen_columns);
}

int column_of(const EntryView& view, std::size_t index) {
    return static_cast<int>((view.start_offset + index) % screen_columns) + 1;
}

// Scrolls the text window until the cell of index lies within it.
void scroll_into_window(ScreenState& screen, EntryView& view, std::size_t index) {
    while (row_of(view, index) > window_bottom) {
        screen.row = window_bottom;
        new_line(screen);
        --view.start_row;
    }
}

// Draws the line from its first cell, blanks the cells it no longer uses
// and places the cursor on the cell of the cursor index.
void show_line(ScreenState& screen, EntryView& view, const LineBuffer& line) {
    std::size_t last = std::max({line.text.size(), view.shown_length, line.cursor + 1});
    scroll_into_window(screen, view, last - 1);
    for (std::size_t i = 0; i < std::max(line.text.size(), view.shown_length); ++i) {
        Cell cell = blank_cell(screen.mode);
        if (i < line.text.size()) cell.glyph = static_cast<std::uint8_t>(line.text[i]);
        screen.cells[row_of(view, i) - 1][column_of(view, i) - 1] = cell;
    }
    view.shown_length = line.text.size();
    screen.row = row_of(view, line.cursor);
    screen.column = column_of(view, line.cursor);
}

// After Enter the console cursor stands right after the cursor index; a line
// that ends exactly in column 80 leaves it in the column-81 state there.
void place_cursor_after_entry(ScreenState& screen, const EntryView& view, const LineBuffer& line) {
    if (line.cursor > 0 && line.cursor == line.text.size() && column_of(view, line.cursor) == 1) {
        screen.row = row_of(view, line.cursor - 1);
        screen.column = screen_columns + 1;
        return;
    }
    screen.row = row_of(view, line.cursor);
    screen.column = column_of(view, line.cursor);
}

// ----------------------------------------------------------------------------
// Editing the line

// The typing keys already queued behind the first one, up to a group of 16.
// The wait that brought the first key took in everything that had arrived
// with it (keys pasted or typed ahead come in the same read), so the group
// is made from the queue without asking the backend again.
std::string typed_group(Console& console, const Keystroke& first) {
    constexpr std::size_t group_size = 16;
    std::string group(1, static_cast<char>(first.code));
    while (group.size() < group_size && !console.queue.empty() &&
           is_typing_key(console.queue.front())) {
        group += static_cast<char>(pop_key(console).code);
    }
    return group;
}

// The key for line editing: shows the cursor while it waits, leaves with a
// BreakRequest for a remembered break when nothing is queued, and raises
// "Input past end of file" at the end of redirected input.
Keystroke next_edit_key(Console& console, const LineBuffer& line) {
    while (console.queue.empty()) {
        if (console.break_pending) throw BreakRequest{};
        if (console.input_ended) raise_error(err_input_past_end);
        console.screen.cursor_visible = true;
        console.screen.cursor_shape =
            line.insert_mode ? CursorShape::half_block : CursorShape::underline;
        gather_input(console, std::nullopt);
    }
    console.screen.cursor_visible = false;
    return pop_key(console);
}

// Edits one line until Enter and gives it back.
std::string edit_entry(Console& console) {
    ScreenState& screen = console.screen;
    if (screen.column > screen_columns) new_line(screen);
    EntryView view{screen.row, screen.column - 1, 0};
    LineBuffer line;
    for (;;) {
        show_line(screen, view, line);
        Keystroke key = next_edit_key(console, line);
        if (is_typing_key(key)) {
            if (!put_characters(line, typed_group(console, key))) beep(screen);
            continue;
        }
        switch (edit_line(line, key)) {
            case EditOutcome::edited:
                break;
            case EditOutcome::beep:
                beep(screen);
                break;
            case EditOutcome::toggle_legend:
                set_key_legend(screen, !screen.key_legend);
                break;
            case EditOutcome::break_request:
                // The ending writes "*Break*" where the entry left the cursor.
                place_cursor_after_entry(screen, view, line);
                throw BreakRequest{};
            case EditOutcome::accept:
                show_line(screen, view, line);
                place_cursor_after_entry(screen, view, line);
                return line.text;
        }
    }
}

// ----------------------------------------------------------------------------
// Prompt and recovery

void write_text(ScreenState& screen, std::string_view text) {
    for (char c : text) write_character(screen, static_cast<std::uint8_t>(c));
}

// The rows after a refused line: the conversion's message, if any, and
// "Redo from start", each on a row of its own.
void redo_from_start(ScreenState& screen, ItemFailure failure) {
    new_line(screen);
    if (failure == ItemFailure::overflow) {
        write_text(screen, "Overflow");
        new_line(screen);
    } else if (failure == ItemFailure::type_mismatch) {
        write_text(screen, "Type mismatch");
        new_line(screen);
    }
    write_text(screen, "Redo from start");
    new_line(screen);
}

}  // namespace

std::vector<ItemValue> input_line(Console& console, std::string_view prompt, bool stay_on_line,
                                  const std::vector<ItemKind>& kinds) {
    ScreenState& screen = console.screen;
    for (;;) {
        write_text(screen, prompt);
        write_text(screen, "? ");
        std::string line = edit_entry(console);
        if (!stay_on_line) new_line(screen);
        ItemResult result = parse_items(line, kinds);
        if (result.failure == ItemFailure::none) return result.values;
        redo_from_start(screen, result.failure);
    }
}

}  // namespace kestrune
