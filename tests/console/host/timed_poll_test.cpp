// What the waits hand the poll call: the time to the deadline less the
// kernel's slack, so that a pause ends at its deadline, not after it.
#include "console/host/timed_poll.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kestrune {
namespace {

// The timeouts the stand-in for ppoll was given; nullopt: none (no limit).
std::vector<std::optional<timespec>> timeouts_given;

int recording_poll(pollfd*, nfds_t, const timespec* timeout, const sigset_t*) {
    timeouts_given.push_back(timeout ? std::optional<timespec>(*timeout) : std::nullopt);
    return 0;
}

TEST(TimedPoll, TheWaitLessTheKernelsSlack) {
    struct Case {
        std::optional<std::int64_t> wait_us;
        std::optional<timespec> timeout;
    };
    const Case cases[] = {
        // A 2 s pause, the title's 4 s one and the longest reading pause:
        // a thousandth less, so the kernel's slack cannot make them late.
        {2'000'000, timespec{1, 998'000'000}},
        {4'010'000, timespec{4, 5'990'000}},
        {26'000'000, timespec{25, 974'000'000}},
        // Below a millisecond there is no thousandth to take.
        {999, timespec{0, 999'000}},
        {1'500, timespec{0, 1'499'000}},
        {0, timespec{0, 0}},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait_us ? std::to_string(*c.wait_us) + " us" : "no limit");
        timeouts_given.clear();
        pollfd fd{-1, POLLIN, 0};
        EXPECT_EQ(poll_for(&fd, 1, c.wait_us, &recording_poll), 0);
        ASSERT_EQ(timeouts_given.size(), 1u);
        ASSERT_EQ(timeouts_given[0].has_value(), c.timeout.has_value());
        if (c.timeout) {
            EXPECT_EQ(timeouts_given[0]->tv_sec, c.timeout->tv_sec);
            EXPECT_EQ(timeouts_given[0]->tv_nsec, c.timeout->tv_nsec);
        }
    }
}

}  // namespace
}  // namespace kestrune
