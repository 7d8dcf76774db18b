// Pauses: a wait of whole seconds, counted on the PC timer, that the first
// key pressed after its start ends early.
#pragma once

#include <cstdint>
#include <optional>

#include "console/runtime/console_record.h"

namespace kestrune {

// Waits the seconds, or until a key is pressed after the start.
void pause_seconds(Console& console, int seconds);
// The length of a pause in microseconds, rounded up: 18 * s + (s + 2) / 5
// ticks of 65536 / 1193182 seconds each; nullopt for no time limit.
std::optional<std::int64_t> pause_length_us(int seconds);

}  // namespace kestrune
