// The one reading of the monotonic clock (CLOCK_MONOTONIC, in microseconds)
// that every wait, pause and device deadline is measured on. clock_gettime
// is async-signal-safe, so a signal handler may read it too.
#pragma once

#include <cstdint>

namespace kestrune {

// Microseconds on the monotonic clock.
std::int64_t monotonic_us();
// Whole milliseconds on the same clock, rounded down: the microseconds
// divided by 1000.
std::int64_t monotonic_ms();
// Microseconds from now until the moment (microseconds on the monotonic
// clock); 0 once it has passed.
std::int64_t microseconds_until(std::int64_t until_us);

}  // namespace kestrune
