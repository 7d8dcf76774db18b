#include "console/host/timed_poll.h"

#include <sys/prctl.h>

namespace kestrune {

void use_least_timer_slack() {
    // 1 ns is the least; 0 would mean the default again.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

int poll_for(pollfd* fds, nfds_t count, std::optional<std::int64_t> wait_us, PollCall poll) {
    if (!wait_us) return poll(fds, count, nullptr, nullptr);
    const std::int64_t us = *wait_us - *wait_us / 1000;
    const timespec timeout{static_cast<time_t>(us / 1'000'000),
                           static_cast<long>(us % 1'000'000) * 1000};
    return poll(fds, count, &timeout, nullptr);
}

}  // namespace kestrune
