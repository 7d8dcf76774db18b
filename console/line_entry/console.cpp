#include "console/line_entry/console.h"

#include <algorithm>
#include <cstdlib>

#include "console/errors/run_error.h"
#include "console/keyboard/line_buffer.h"

namespace kestrune {

namespace {

// The PC timer: 1 193 182 / 65 536 ticks per second. Tick k falls at
// k * 65 536 000 / 1 193 182 milliseconds on the monotonic clock.
constexpr std::int64_t tick_numerator_ms = 65'536'000;
constexpr std::int64_t tick_denominator = 1'193'182;
// Pauses of this many seconds or more, like 0 or less, have no time limit.
constexpr int unlimited_pause_seconds = 131072;

std::int64_t ticks_for(int seconds) {
    return 18LL * seconds + (seconds + 2) / 5;
}

std::int64_t tick_time_ms(std::int64_t tick) {
    return (tick * tick_numerator_ms + tick_denominator - 1) / tick_denominator;
}

std::int64_t tick_at_or_before(std::int64_t time_ms) {
    return time_ms * tick_denominator / tick_numerator_ms;
}

// Ends the program at once, as at its normal end, with nothing written.
[[noreturn]] void end_quietly(Console& console) {
    if (console.close_files_at_end) console.close_files_at_end();
    exit_program(console, 0);
}

// One wait on the backend, after the screen has been shown; what arrives
// joins the queue. A termination request ends the program here.
void gather_input(Console& console, std::optional<std::int64_t> deadline) {
    console.backend->present(console.screen);
    std::vector<Keystroke> keys;
    WaitOutcome outcome = console.backend->wait_for_input(deadline, keys);
    console.queue.insert(console.queue.end(), keys.begin(), keys.end());
    if (outcome.break_requested) console.break_pending = true;
    if (outcome.end_of_input) console.input_ended = true;
    if (outcome.termination_requested) end_quietly(console);
}

// Takes in whatever has arrived without waiting.
void gather_pending_input(Console& console) {
    if (!console.input_ended) gather_input(console, console.backend->now_ms());
}

Keystroke pop_key(Console& console) {
    Keystroke key = console.queue.front();
    console.queue.pop_front();
    return key;
}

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

// The typing keys already queued behind the first one, up to a group of 16.
std::string typed_group(Console& console, const Keystroke& first) {
    constexpr std::size_t group_size = 16;
    std::string group(1, static_cast<char>(first.code));
    gather_pending_input(console);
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

void write_text(ScreenState& screen, std::string_view text) {
    for (char c : text) write_character(screen, static_cast<std::uint8_t>(c));
}

}  // namespace

void exit_program(Console& console, int status) {
    console.backend->end_process(status);
    std::abort();  // end_process does not return
}

void set_screen_mode(Console& console, ScreenMode mode) {
    if (!console.backend->display_fits()) raise_error(err_illegal_function_call);
    set_screen_mode(console.screen, mode);
}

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
        new_line(screen);
        if (result.failure == ItemFailure::overflow) {
            write_text(screen, "Overflow");
            new_line(screen);
        } else if (result.failure == ItemFailure::type_mismatch) {
            write_text(screen, "Type mismatch");
            new_line(screen);
        }
        write_text(screen, "Redo from start");
        new_line(screen);
    }
}

std::string read_keys(Console& console, int count) {
    console.screen.cursor_visible = false;
    std::string keys;
    while (static_cast<int>(keys.size()) < count) {
        if (console.queue.empty()) {
            if (console.input_ended) end_quietly(console);
            gather_input(console, std::nullopt);
            continue;
        }
        Keystroke key = pop_key(console);
        if (is_character(key)) {
            keys += static_cast<char>(key.code);
        } else if (key.special != SpecialKey::other) {
            keys += '\0';
        }
    }
    return keys;
}

std::optional<std::int64_t> pause_length_ms(int seconds) {
    if (seconds <= 0 || seconds >= unlimited_pause_seconds) return std::nullopt;
    return tick_time_ms(ticks_for(seconds));
}

void pause_seconds(Console& console, int seconds) {
    console.screen.cursor_visible = false;
    // Keys that have already arrived belong to the queue and do not end it.
    gather_pending_input(console);
    std::optional<std::int64_t> deadline;
    if (pause_length_ms(seconds)) {
        // The pause ends on a tick of the PC timer: the first tick counted is
        // the first one after the start.
        std::int64_t start = console.backend->now_ms();
        deadline = tick_time_ms(tick_at_or_before(start) + ticks_for(seconds));
    }
    if (!console.backend->stdin_is_console() || console.input_ended) {
        // Keystrokes from a file or a pipe are not key presses: the pause
        // runs its full time (or, without a limit, ends at once).
        if (!deadline) return;
        console.backend->present(console.screen);
        WaitOutcome outcome = console.backend->sleep_until(*deadline);
        if (outcome.termination_requested) end_quietly(console);
        if (outcome.break_requested) console.break_pending = true;
        return;
    }
    // A break during the pause ends it like a key press and stays remembered
    // for line entry; a break remembered from before does not end it.
    const std::size_t queued = console.queue.size();
    const bool break_before = console.break_pending;
    console.break_pending = false;
    while (!deadline || console.backend->now_ms() < *deadline) {
        gather_input(console, deadline);
        if (console.queue.size() > queued || console.break_pending || console.input_ended) break;
    }
    console.break_pending = console.break_pending || break_before;
}

Keystroke wait_key(Console& console) {
    console.screen.cursor_visible = false;
    while (console.queue.empty()) {
        if (console.input_ended) raise_error(err_input_past_end);
        gather_input(console, std::nullopt);
    }
    return pop_key(console);
}

void write_standard_output(Console& console, std::string_view bytes) {
    if (!console.backend->stdout_is_console()) {
        console.backend->write_stdout(bytes);
        return;
    }
    // On the screen the bytes act as they do on a terminal: CR returns to the
    // start of the row and LF moves on a row, so CR LF ends a line once.
    ScreenState& screen = console.screen;
    for (char c : bytes) {
        if (c == '\r') {
            screen.column = 1;
        } else if (c == '\n') {
            new_line(screen);
        } else {
            write_character(screen, static_cast<std::uint8_t>(c));
        }
    }
}

}  // namespace kestrune
