/*
 * Turns absolute moments on the monotonic clock into bounded waits: key_wait_us picks the earlier
 * of two deadlines, and its result fits poll_for as the time limit.
 */
#include "console/terminal/timed_poll.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>

namespace kestrune {

std::int64_t monotonic_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

std::int64_t microseconds_until(std::int64_t until_us) {
    return std::max<std::int64_t>(until_us - monotonic_us(), 0);
}

void use_least_timer_slack() {
    // 1 ns is the least; 0 would mean the default again.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

std::optional<std::int64_t> key_wait_us(std::optional<std::int64_t> deadline_us,
                                        std::optional<std::int64_t> esc_deadline_ms,
                                        std::int64_t now_us) {
    std::optional<std::int64_t> wake = deadline_us;
    if (esc_deadline_ms) {
        // The Esc deadline is in milliseconds: 4,990 becomes 4,990,000 us, which beats a deadline
        // of 5,000,000, and at now_us 4,985,000 the wait is 5,000.
        const std::int64_t esc_us = *esc_deadline_ms * 1000;
        wake = wake ? std::min(*wake, esc_us) : esc_us;
    }
    if (!wake) return std::nullopt;
    return std::max<std::int64_t>(*wake - now_us, 0);
}

int poll_for(pollfd* fds, nfds_t count, std::optional<std::int64_t> wait_us, PollCall poll) {
    // A null timeout blocks without limit, whereas a wait of 0 returns at once.
    if (!wait_us) return poll(fds, count, nullptr, nullptr);
    // 2,000,000 us shrink to 1,998,000, passed as 1 s and 998,000,000 ns; below 1,000 us nothing
    // is taken off.
    const std::int64_t us = *wait_us - *wait_us / 1000;
    const timespec timeout{static_cast<time_t>(us / 1'000'000),
                           static_cast<long>(us % 1'000'000) * 1000};
    return poll(fds, count, &timeout, nullptr);
}

}  // namespace kestrune
