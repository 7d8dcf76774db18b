#include "console/endings/endings.h"

#include <cstdio>
#include <vector>

#include "console/runtime/standard_output.h"

namespace kestrune {

namespace {

// How long the key wait of an ending lets keys typed in the rush settle
// before it throws them away.
constexpr std::int64_t settle_us = 500'000;

// The last steps of every ending after an error or a break: close files and
// printers, wait for a key on an interactive console, hand back, exit 0.
[[noreturn]] void finish_ending(Console& console) {
    // The report is shown before anything is closed: closing a print
    // command may wait out its grace, and the report must not wait for it.
    present_screen(console);
    // Set by connect_program (dialogue/program.cpp).
    if (console.close_files_and_end_print_commands) console.close_files_and_end_print_commands();
    ConsoleBackend& backend = *console.backend;
    if (backend.stdin_is_console() && backend.stdout_is_console() && !console.input_ended) {
        write_standard_output(console, "\r\nHit any key to return to system");
        std::int64_t settled = backend.now_us() + settle_us;
        std::vector<Keystroke> discarded;
        while (backend.now_us() < settled) {
            present_screen(console);
            WaitOutcome outcome = backend.wait_for_input(settled, discarded);
            if (outcome.termination_requested || outcome.end_of_input) exit_program(console, 0);
        }
        console.queue.clear();
        console.screen.cursor_visible = false;
        std::vector<Keystroke> key;
        while (key.empty()) {
            present_screen(console);
            WaitOutcome outcome = backend.wait_for_input(std::nullopt, key);
            if (outcome.break_requested || outcome.termination_requested || outcome.end_of_input) {
                break;
            }
        }
        write_standard_output(console, "\r\n");
    }
    present_screen(console);
    exit_program(console, 0);
}

}  // namespace

std::string report_location(const RunError& error) {
    char digits[10];
    std::snprintf(digits, sizeof digits, "%04X:%04X", (error.location >> 16) & 0xffffu,
                  error.location & 0xffffu);
    return std::string(" in ") + "module " + module_name + " " + " at address " + digits;
}

void fatal_error(Console& console, const RunError& error) {
    console.screen.cursor_visible = false;
    write_standard_output(console, "\r\n" + error.text + report_location(error) + "\r\n");
    finish_ending(console);
}

void end_quietly(Console& console) {
    // Set by connect_program (dialogue/program.cpp).
    if (console.close_files_and_end_print_commands) console.close_files_and_end_print_commands();
    exit_program(console, 0);
}

void end_on_break(Console& console) {
    console.queue.clear();
    console.break_pending = false;
    console.screen.cursor_visible = false;
    write_standard_output(console, "*Break*");
    finish_ending(console);
}

}  // namespace kestrune
