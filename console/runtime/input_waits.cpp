/*
 * Moves what a backend wait brings into the console record, where keys queue in arrival order
 * until pop_key takes them.
 */
#include "console/runtime/input_waits.h"

#include <vector>

#include "console/errors/end_request.h"

namespace kestrune {

void gather_input(Console& console, std::optional<std::int64_t> deadline) {
    present_screen(console);
    std::vector<Keystroke> keys;
    WaitOutcome outcome = console.backend->wait_for_input(deadline, keys);
    console.queue.insert(console.queue.end(), keys.begin(), keys.end());
    if (outcome.break_requested) console.break_pending = true;
    if (outcome.end_of_input) console.input_ended = true;
    // Thrown last, so keys and a break from the same wait are already recorded.
    if (outcome.termination_requested) throw EndRequest{};
}

void gather_pending_input(Console& console) {
    // A deadline of now keeps the wait from lasting.
    if (!console.input_ended) gather_input(console, console.backend->now_us());
}

Keystroke pop_key(Console& console) {
    Keystroke key = console.queue.front();
    console.queue.pop_front();
    return key;
}

}  // namespace kestrune
