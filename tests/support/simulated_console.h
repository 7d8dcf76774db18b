// A console for tests: a virtual clock in microseconds, keystrokes that
// arrive at scripted times (in milliseconds), standard output captured, and a record of every
// screen shown. Waiting advances the clock to the next scripted event, so a
// whole dialogue runs in microseconds of real time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/runtime/console_record.h"
#include "support/key_notation.h"

namespace kestrune::testing {

// Thrown by end_process: the simulated program has ended.
struct SimulatedExit {
    int status = 0;
};

// Thrown when the program waits for input that the script never gives.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted()
        : std::runtime_error("the program waits for a key the script does not give") {}
};

struct Frame {
    std::int64_t at_us = 0;
    ScreenState screen;
};

class SimulatedConsole final : public ConsoleBackend {
  public:
    // Keys (in key notation) that arrive at the given time.
    SimulatedConsole& keys_at(std::int64_t at_ms, std::string_view notation) {
        for (const Keystroke& key : parse_keys(notation)) {
            events_.push_back({at_ms * 1000, key, EventKind::key});
        }
        return *this;
    }
    // A break request (SIGINT) at the given time.
    SimulatedConsole& break_at(std::int64_t at_ms) {
        events_.push_back({at_ms * 1000, {}, EventKind::break_request});
        return *this;
    }
    // A termination request (SIGTERM or SIGHUP) at the given time: it ends
    // the wait that is running then, or the next one, whether or not that
    // wait takes input.
    SimulatedConsole& terminate_at(std::int64_t at_ms) {
        events_.push_back({at_ms * 1000, {}, EventKind::termination});
        return *this;
    }

    std::int64_t clock_us = 0;
    bool stdin_console = true;
    bool stdout_console = true;
    bool fits = true;
    // Redirected input: the end of the script is the end of the input.
    bool input_ends = false;
    std::string stdout_bytes;
    std::vector<Frame> frames;
    int bells = 0;
    std::optional<int> exit_status;

    // The last screen shown at or before the time.
    const ScreenState& screen_at(std::int64_t at_ms) const {
        const Frame* found = nullptr;
        for (const Frame& frame : frames) {
            if (frame.at_us <= at_ms * 1000) found = &frame;
        }
        if (found == nullptr) throw std::logic_error("no screen shown by then");
        return found->screen;
    }
    const ScreenState& last_screen() const {
        if (frames.empty()) throw std::logic_error("no screen shown");
        return frames.back().screen;
    }
    // The times at which the program started waiting with a deadline, and
    // how long each wait was meant to last: the pauses as the clock saw them.
    struct TimedWait {
        std::int64_t from_us;
        std::int64_t until_us;
    };
    std::vector<TimedWait> timed_waits;
    // How many times the program waited for input, whatever the deadline.
    int input_waits = 0;

    std::int64_t now_us() override { return clock_us; }

    void present(ScreenState& screen) override {
        bells += screen.pending_bells;
        screen.pending_bells = 0;
        if (!frames.empty() && frames.back().at_us == clock_us) {
            frames.back().screen = screen;
        } else {
            frames.push_back({clock_us, screen});
        }
    }

    WaitOutcome wait_for_input(std::optional<std::int64_t> deadline,
                               std::vector<Keystroke>& keys) override {
        ++input_waits;
        if (deadline && *deadline > clock_us) timed_waits.push_back({clock_us, *deadline});
        WaitOutcome outcome;
        if (events_.empty() || (deadline && next_event_time() > *deadline)) {
            if (deadline) {
                clock_us = std::max(clock_us, *deadline);
                return outcome;
            }
            if (input_ends) {
                outcome.end_of_input = true;
                return outcome;
            }
            throw ScriptExhausted();
        }
        clock_us = std::max(clock_us, next_event_time());
        while (!events_.empty() && events_.front().at_us <= clock_us) {
            switch (events_.front().kind) {
                case EventKind::key:
                    keys.push_back(events_.front().key);
                    break;
                case EventKind::break_request:
                    outcome.break_requested = true;
                    break;
                case EventKind::termination:
                    outcome.termination_requested = true;
                    break;
            }
            events_.pop_front();
        }
        return outcome;
    }

    // Keys and breaks are left for a later wait; a termination ends this one.
    WaitOutcome sleep_until(std::int64_t deadline) override {
        if (deadline > clock_us) timed_waits.push_back({clock_us, deadline});
        for (auto event = events_.begin(); event != events_.end() && event->at_us <= deadline;
             ++event) {
            if (event->kind != EventKind::termination) continue;
            clock_us = std::max(clock_us, event->at_us);
            events_.erase(event);
            WaitOutcome outcome;
            outcome.termination_requested = true;
            return outcome;
        }
        clock_us = std::max(clock_us, deadline);
        return {};
    }

    bool display_fits() override { return fits; }
    bool stdin_is_console() override { return stdin_console; }
    bool stdout_is_console() override { return stdout_console; }
    void write_stdout(std::string_view bytes) override { stdout_bytes += bytes; }

    [[noreturn]] void end_process(int status) override {
        exit_status = status;
        throw SimulatedExit{status};
    }

  private:
    enum class EventKind { key, break_request, termination };
    struct Event {
        std::int64_t at_us;
        Keystroke key;
        EventKind kind;
    };
    std::int64_t next_event_time() const { return events_.front().at_us; }
    std::deque<Event> events_;
};

// The 25 rows of a screen as text, glyph codes as bytes, trailing blanks cut.
inline std::vector<std::string> screen_rows_text(const ScreenState& screen) {
    std::vector<std::string> rows;
    for (int row = 1; row <= screen_rows; ++row) {
        std::string text;
        for (const Cell& cell : screen.cells[row - 1]) text += static_cast<char>(cell.glyph);
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(text);
    }
    return rows;
}

// A text as a screen row shows it: trailing blanks cut.
inline std::string trimmed(std::string_view text) {
    std::string out(text);
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

// The rows of a screen as one printable block, for failure messages.
inline std::string show_screen(const ScreenState& screen) {
    std::string out;
    int row = 1;
    for (const std::string& text : screen_rows_text(screen)) {
        char label[16];
        std::snprintf(label, sizeof label, "%2d|", row++);
        out += label;
        for (char c : text) {
            auto code = static_cast<unsigned char>(c);
            out += code < 32 || code > 126 ? '.' : c;
        }
        out += '\n';
    }
    out += "cursor " + std::to_string(screen.row) + "," + std::to_string(screen.column) + "\n";
    return out;
}

// Expects the listed rows (1-based) to hold exactly these texts and every
// other row to be blank.
inline void expect_screen(const ScreenState& screen,
                          const std::vector<std::pair<int, std::string>>& rows) {
    std::vector<std::string> actual = screen_rows_text(screen);
    std::vector<std::string> expected(screen_rows);
    for (const auto& [row, text] : rows) expected[row - 1] = text;
    for (int row = 1; row <= screen_rows; ++row) {
        EXPECT_EQ(actual[row - 1], expected[row - 1]) << "row " << row << "\n"
                                                      << show_screen(screen);
    }
}

}  // namespace kestrune::testing
