// Waiting on the backend for input, shared by line entry, key reading and
// pauses: the screen is shown first, keys that arrive join the queue, a break
// is remembered, and a termination request leaves the wait as an EndRequest
// (console/errors/end_request.h), which ends the program at its top.
#pragma once

#include <cstdint>
#include <optional>

#include "console/keyboard/keys.h"
#include "console/runtime/console_record.h"

namespace kestrune {

// One wait on the backend until input arrives or the deadline (microseconds
// on the backend's clock; none: no limit) has passed. A termination noticed meanwhile throws
// EndRequest.
void gather_input(Console& console, std::optional<std::int64_t> deadline);
// Takes in whatever has arrived, without waiting.
void gather_pending_input(Console& console);
// Takes the first key of a queue that is not empty.
Keystroke pop_key(Console& console);

}  // namespace kestrune
