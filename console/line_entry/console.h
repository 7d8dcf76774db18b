// The console at run time: the screen model, the queue of keystrokes and the
// operating system behind one narrow seam (ConsoleBackend). Line entry,
// reading keys and pauses live here; a real terminal (console/terminal/terminal.h) or
// a scripted one in tests stands behind the seam.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard/items.h"
#include "console/keyboard/keys.h"
#include "console/screen/screen.h"

namespace kestrune {

// What a wait for input brought besides keys.
struct WaitOutcome {
    bool break_requested = false;        // SIGINT: Ctrl-Break
    bool end_of_input = false;           // input that is not a terminal has run out
    bool termination_requested = false;  // SIGTERM or SIGHUP: end the program now
};

// The operating system as the console needs it.
class ConsoleBackend {
  public:
    virtual ~ConsoleBackend() = default;
    // Milliseconds on a monotonic clock.
    virtual std::int64_t now_ms() = 0;
    // Shows the screen model: everything gathered goes out in one write.
    // Called before every wait.
    virtual void present(ScreenState& screen) = 0;
    // Waits until at least one key has arrived, a break is requested, input
    // ends, or the deadline (on now_ms's clock; none: no limit) has passed.
    // Appends the keys that arrived to `keys`.
    virtual WaitOutcome wait_for_input(std::optional<std::int64_t> deadline,
                                       std::vector<Keystroke>& keys) = 0;
    // Whether the display can show the 80x25 screen.
    virtual bool display_fits() = 0;
    // Whether standard input / standard output are the interactive console.
    virtual bool stdin_is_console() = 0;
    virtual bool stdout_is_console() = 0;
    // Waits until the deadline, or a break or termination request, without
    // taking input: the pauses of a run whose input is not a terminal last
    // their full time.
    virtual WaitOutcome sleep_until(std::int64_t deadline) = 0;
    // Writes bytes to standard output as they are (it is not the console).
    virtual void write_stdout(std::string_view bytes) = 0;
    // Hands the console back and ends the process with this status.
    [[noreturn]] virtual void end_process(int status) = 0;
};

using KeyQueue = std::deque<Keystroke>;

struct Console {
    ConsoleBackend* backend = nullptr;
    ScreenState screen;
    KeyQueue queue;
    bool break_pending = false;  // a Ctrl-Break not acted on yet
    bool input_ended = false;    // redirected input has no more bytes
    // Closes every open file and the printers at an ending; set by the
    // program. It must not throw: an ending always completes.
    std::function<void()> close_files_at_end;
};

// Hands the console back and ends the process with the status.
[[noreturn]] void exit_program(Console& console, int status);

// Selects a screen mode; raises "Illegal function call" when the display
// cannot show the 80x25 screen.
void set_screen_mode(Console& console, ScreenMode mode);

// A break found by line entry: Ctrl-C typed into the line, or a Ctrl-Break
// remembered while it waits for a key with none queued. Thrown there and
// caught only at the top of the program, which ends through end_on_break
// (console/endings/endings.h). Like RunError it is no std::exception, so that
// no general handler can swallow it on the way.
struct BreakRequest {};

// Line entry: prompt, "? ", edit one line, split and convert; asks again
// with "Redo from start" until the line matches. A break leaves it as a
// BreakRequest, with the cursor where the ending writes "*Break*".
std::vector<ItemValue> input_line(Console& console, std::string_view prompt, bool stay_on_line,
                                  const std::vector<ItemKind>& kinds);
// Exactly count keystrokes, shown nowhere: special keys give code 0.
std::string read_keys(Console& console, int count);
// Waits the seconds, or until a key is pressed after the start.
void pause_seconds(Console& console, int seconds);
// The length of a pause in milliseconds: 18 * s + (s + 2) / 5 ticks of
// 65536 / 1193182 seconds each; nullopt for no time limit.
std::optional<std::int64_t> pause_length_ms(int seconds);

// The next keystroke, waiting for it as needed (not shown, cursor hidden).
// At the end of redirected input: raises "Input past end of file".
Keystroke wait_key(Console& console);
// Writes bytes to standard output: through the screen at the cursor when it
// is the console, as they are otherwise.
void write_standard_output(Console& console, std::string_view bytes);

}  // namespace kestrune
