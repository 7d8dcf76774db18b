// How long a wait for keys may block: the terminal's waits and the key
// decoder's Esc deadline on one clock.
#pragma once

#include <cstdint>
#include <optional>

namespace kestrune {

// How long a wait for keys may block, in microseconds from now_us: until the
// deadline (microseconds on the monotonic clock) or the key decoder's Esc
// deadline (its milliseconds on the same clock), whichever comes first; 0
// once that has passed, none when there is neither.
std::optional<std::int64_t> key_wait_us(std::optional<std::int64_t> deadline_us,
                                        std::optional<std::int64_t> esc_deadline_ms,
                                        std::int64_t now_us);

}  // namespace kestrune
