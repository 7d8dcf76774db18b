/*
 * Times repeated ppoll waits on no descriptors and returns how far each ran past its deadline.
 */
#include "bench/wake_lateness.h"

#include <poll.h>
#include <sys/prctl.h>
#include <time.h>

#include "bench/pty_child.h"

namespace kestrune::bench {

std::vector<std::int64_t> measure_wake_lateness(int waits, int wait_ms) {
    const unsigned long slack_before = static_cast<unsigned long>(prctl(PR_GET_TIMERSLACK));
    // One nanosecond is the least: 0 would restore the thread's default slack.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::vector<std::int64_t> lateness;
    // The whole wait goes into the nanoseconds field, so wait_ms must stay below 1000.
    const timespec timeout{0, static_cast<long>(wait_ms) * 1'000'000};
    for (int wait = 0; wait < waits; ++wait) {
        const std::int64_t deadline = monotonic_ns() + std::int64_t{wait_ms} * 1'000'000;
        ppoll(nullptr, 0, &timeout, nullptr);
        lateness.push_back(monotonic_ns() - deadline);
    }
    prctl(PR_SET_TIMERSLACK, slack_before, 0UL, 0UL, 0UL);
    return lateness;
}

}  // namespace kestrune::bench
