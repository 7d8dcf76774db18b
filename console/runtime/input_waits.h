// Waiting on the backend for input, shared by line entry, key reading and
// pauses: the screen is shown first, keys that arrive join the queue, a break
// is remembered, and a termination request ends the program at once.
#pragma once

#include <cstdint>
#include <optional>

#include "console/keyboard/keys.h"
#include "console/runtime/console_record.h"

namespace kestrune {

// One wait on the backend until input arrives or the deadline (none: no
// limit) has passed.
void gather_input(Console& console, std::optional<std::int64_t> deadline);
// Takes in whatever has arrived, without waiting.
void gather_pending_input(Console& console);
// Takes the first key of a queue that is not empty.
Keystroke pop_key(Console& console);
// Ends the program at once, as at its normal end, with nothing written.
[[noreturn]] void end_quietly(Console& console);

}  // namespace kestrune
