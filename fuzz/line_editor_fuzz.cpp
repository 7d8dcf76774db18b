// Line editing fed any stream of keys: first on a bare LineBuffer, then
// through input_line on a console whose screen is checked at every wait.
//
// Input: [row] [column] [prompt length] [prompt] for the console, then keys,
// each from one byte or more:
//   0x00-0x7F        the character key of that code (control keys included)
//   0x80-0xBF        a special key
//   0xC0-0xDF        a code 0 to 31 typed as its glyph
//   0xE0-0xEF n..    a group of n - 0xDF characters put in at once
//   0xF0-0xFF c      the character key of code c
//
// Rules: the line never passes 255 characters and the cursor stays inside
// it (at most one past its end); a key answered with a beep leaves the line
// and the cursor as they were, and a refused group changes nothing at all; a typed character lands
// just before the cursor; Tab leaves the cursor on a multiple of 8; Enter leaves insert mode off;
// a glyph never ends, breaks or toggles anything. On the console the cursor
// stays on the screen and the entry ends only by Enter, a break or the end
// of the keys, and never ends the program itself.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/errors/run_error.h"
#include "console/keyboard/line_buffer.h"
#include "console/line_entry/line_entry.h"
#include "console/runtime/console_record.h"
#include "fuzz/fuzz_support.h"

namespace kestrune {
namespace {

using fuzz::expect;

struct Step {
    Keystroke key;
    std::string group;  // put_characters when not empty
};

std::vector<Step> steps_of(fuzz::FuzzInput& input) {
    constexpr int special_count = static_cast<int>(SpecialKey::other);
    std::vector<Step> steps;
    while (!input.empty()) {
        const std::uint8_t b = input.byte();
        if (b < 0x80) {
            steps.push_back({character_key(b), {}});
        } else if (b < 0xC0) {
            steps.push_back(
                {special_key(static_cast<SpecialKey>(1 + (b - 0x80) % special_count)), {}});
        } else if (b < 0xE0) {
            steps.push_back({glyph_key(static_cast<std::uint8_t>(b - 0xC0)), {}});
        } else if (b < 0xF0) {
            steps.push_back({character_key(' '), std::string(input.bytes(b - 0xDF))});
        } else {
            steps.push_back({character_key(input.byte()), {}});
        }
    }
    return steps;
}

void check_line(const LineBuffer& line) {
    expect(line.text.size() <= max_line_length, "the line holds at most 255 characters");
    expect(line.cursor <= line.text.size(), "the cursor stays inside the line");
}

bool same(const LineBuffer& a, const LineBuffer& b) {
    return a.text == b.text && a.cursor == b.cursor && a.insert_mode == b.insert_mode;
}

void edit_bare_line(const std::vector<Step>& steps) {
    LineBuffer line;
    for (const Step& step : steps) {
        const LineBuffer before = line;
        if (!step.group.empty()) {
            if (put_characters(line, step.group)) {
                expect(line.cursor == before.cursor + step.group.size(),
                       "a group moves the cursor past it");
            } else {
                expect(same(line, before), "a refused group changes nothing");
            }
            check_line(line);
            continue;
        }
        const EditOutcome outcome = edit_line(line, step.key);
        check_line(line);
        // Right at the end of a full line beeps for the space it could not
        // append, yet still ends insert mode, as every Right does.
        if (outcome == EditOutcome::beep) {
            expect(line.text == before.text && line.cursor == before.cursor,
                   "a beep leaves the line as it was");
        }
        if (outcome == EditOutcome::accept) expect(!line.insert_mode, "Enter ends insert mode");
        if (step.key.glyph || is_typing_key(step.key)) {
            expect(outcome == EditOutcome::edited || outcome == EditOutcome::beep,
                   "a typed character only edits");
            if (outcome == EditOutcome::edited) {
                expect(line.cursor == before.cursor + 1 &&
                           static_cast<std::uint8_t>(line.text[line.cursor - 1]) == step.key.code,
                       "a typed character lands before the cursor");
            }
        }
        if (step.key == character_key(9) && outcome == EditOutcome::edited) {
            expect(line.cursor % 8 == 0, "Tab reaches a multiple of 8");
        }
    }
}

// ---------------------------------------------------------------------------
// Through input_line

struct ProgramEnded {};

// Hands out the keys a few at a time and ends the input after the last.
class ScriptedKeys final : public ConsoleBackend {
  public:
    explicit ScriptedKeys(std::vector<Keystroke> keys) : keys_(std::move(keys)) {}

    std::int64_t now_us() override { return clock_us_; }
    void present(ScreenState& screen) override {
        expect(screen.row >= 1 && screen.row <= screen_rows, "the cursor row is on the screen");
        expect(screen.column >= 1 && screen.column <= screen_columns + 1,
               "the cursor column is on the screen");
        screen.pending_bells = 0;
    }
    WaitOutcome wait_for_input(std::optional<std::int64_t>, std::vector<Keystroke>& keys) override {
        clock_us_ += 10'000;
        if (next_ == keys_.size()) return {false, true, false};
        // Alternately one key and a burst, so that typed groups form.
        const std::size_t count = (++waits_ % 2 == 0) ? 1 : 20;
        for (std::size_t i = 0; i < count && next_ < keys_.size(); ++i)
            keys.push_back(keys_[next_++]);
        return {};
    }
    bool display_fits() override { return true; }
    bool stdin_is_console() override { return false; }
    bool stdout_is_console() override { return true; }
    WaitOutcome sleep_until(std::int64_t deadline) override {
        clock_us_ = std::max(clock_us_, deadline);
        return {};
    }
    void write_stdout(std::string_view) override {}
    [[noreturn]] void end_process(int) override { throw ProgramEnded{}; }

  private:
    std::vector<Keystroke> keys_;
    std::size_t next_ = 0;
    std::size_t waits_ = 0;
    std::int64_t clock_us_ = 0;
};

// Where the entry starts: the cursor's cell and the prompt written there.
struct EntryStart {
    int row = 1;
    int column = 1;
    std::string prompt;
};

EntryStart start_of(fuzz::FuzzInput& input) {
    EntryStart start;
    start.row = 1 + input.byte() % window_bottom;
    start.column = 1 + input.byte() % (screen_columns + 1);
    start.prompt = std::string(input.bytes(input.byte() % 100));
    return start;
}

void enter_lines(const EntryStart& start, const std::vector<Step>& steps) {
    std::vector<Keystroke> keys;
    for (const Step& step : steps) {
        if (step.group.empty()) {
            keys.push_back(step.key);
        } else {
            for (char c : step.group) keys.push_back(character_key(static_cast<std::uint8_t>(c)));
        }
    }
    ScriptedKeys backend(std::move(keys));
    Console console;
    console.backend = &backend;
    console.screen.row = start.row;
    console.screen.column = start.column;
    try {
        for (;;) {
            std::vector<ItemValue> values =
                input_line(console, start.prompt, false, {ItemKind::text_item});
            expect(values.size() == 1, "one item for one kind");
            expect(values[0].text.size() <= max_line_length, "an item fits in its line");
        }
    } catch (const RunError& error) {
        expect(error.number == err_input_past_end, "line entry raises only at the end of input");
    } catch (const BreakRequest&) {
        // Ctrl-C in the entry.
    }
}

}  // namespace
}  // namespace kestrune

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestrune::fuzz::FuzzInput input(data, size);
    const kestrune::EntryStart start = kestrune::start_of(input);
    const std::vector<kestrune::Step> steps = kestrune::steps_of(input);
    kestrune::edit_bare_line(steps);
    kestrune::enter_lines(start, steps);
    return 0;
}
