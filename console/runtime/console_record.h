// The console at run time: the screen model, the queue of keystrokes and the
// operating system behind one narrow seam (ConsoleBackend). A real terminal
// (console/terminal/terminal.h) or a scripted one in tests stands behind the
// seam.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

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
    // Microseconds on a monotonic clock: a pause ends on a tick of the PC
    // timer, which falls between whole milliseconds.
    virtual std::int64_t now_us() = 0;
    // Shows the screen model: everything gathered goes out in one write.
    // Called before every wait.
    virtual void present(ScreenState& screen) = 0;
    // Waits until at least one key has arrived, a break is requested, input
    // ends, or the deadline (on now_us's clock; none: no limit) has passed.
    // Appends the keys that arrived to `keys`.
    virtual WaitOutcome wait_for_input(std::optional<std::int64_t> deadline_us,
                                       std::vector<Keystroke>& keys) = 0;
    // Whether the display can show the 80x25 screen.
    virtual bool display_fits() = 0;
    // Whether standard input / standard output are the interactive console.
    virtual bool stdin_is_console() = 0;
    virtual bool stdout_is_console() = 0;
    // Waits until the deadline, or a break or termination request, without
    // taking input: the pauses of a run whose input is not a terminal last
    // their full time.
    virtual WaitOutcome sleep_until(std::int64_t deadline_us) = 0;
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
    // Closes every open file and the printers at an ending, and ends the
    // print commands and the processes they left behind; set by
    // connect_program (dialogue/program.cpp). It must not throw: an ending
    // always completes.
    std::function<void()> close_files_and_end_print_commands;
};

// Hands the console back and ends the process with the status.
[[noreturn]] void exit_program(Console& console, int status);

// Selects a screen mode; raises "Illegal function call" when the display
// cannot show the 80x25 screen.
void set_screen_mode(Console& console, ScreenMode mode);

// Shows the screen model at once, without waiting for anything: for output
// that must keep pace with something else, such as the printer.
void present_screen(Console& console);

}  // namespace kestrune
