/*
 * Merges two optional deadlines, kept in different units, into one remaining time.
 */
#include "console/terminal/detail/key_wait.h"

#include <algorithm>

namespace kestrune {

std::optional<std::int64_t> key_wait_us(std::optional<std::int64_t> deadline_us,
                                        std::optional<std::int64_t> esc_deadline_ms,
                                        std::int64_t now_us) {
    std::optional<std::int64_t> wake = deadline_us;
    if (esc_deadline_ms) {
        // Esc at 12 ms becomes 12000, which beats a deadline of 15000.
        const std::int64_t esc_us = *esc_deadline_ms * 1000;
        wake = wake ? std::min(*wake, esc_us) : esc_us;
    }
    if (!wake) return std::nullopt;
    // At now_us 13000 that gives 0, not -1000.
    return std::max<std::int64_t>(*wake - now_us, 0);
}

}  // namespace kestrune
