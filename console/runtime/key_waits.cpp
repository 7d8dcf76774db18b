/*
 * Both readers drain the console's queue before they wait, so keys typed ahead are still delivered
 * after input has ended.
 */
#include "console/runtime/key_waits.h"

#include "console/errors/end_request.h"
#include "console/errors/run_error.h"
#include "console/runtime/input_waits.h"

namespace kestrune {

std::string read_keys(Console& console, int count) {
    console.screen.cursor_visible = false;
    std::string keys;
    while (static_cast<int>(keys.size()) < count) {
        if (console.queue.empty()) {
            // Redirected input that runs out before the count ends the
            // program quietly, as a termination does.
            if (console.input_ended) throw EndRequest{};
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

Keystroke wait_key(Console& console) {
    console.screen.cursor_visible = false;
    // A wait can bring a break and no key; the break stays pending and the loop waits again.
    while (console.queue.empty()) {
        if (console.input_ended) raise_error(err_input_past_end);
        gather_input(console, std::nullopt);
    }
    return pop_key(console);
}

}  // namespace kestrune
