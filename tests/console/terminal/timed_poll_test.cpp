// What the waits hand the poll call: the time to the deadline less the
// kernel's slack, so that a pause ends at its deadline, not after it; and
// after a lone Esc, the time to the decoder's Esc deadline, so that the wait
// for the rest of a sequence blocks instead of spinning.
#include "console/terminal/timed_poll.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "console/keyboard/key_decoder.h"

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

// The wait for keys after bytes that arrived at 5 s on the monotonic clock:
// a lone Esc waits until its deadline, the start of a sequence until the
// sequence's, then the deadline of the wait itself where that comes first.
TEST(TimedPoll, KeyWaitUntilTheEscDeadline) {
    constexpr std::int64_t arrived_ms = 5'000;
    constexpr std::int64_t arrived_us = arrived_ms * 1000;
    struct Case {
        const char* name;
        const char* bytes;
        std::int64_t now_us;
        std::optional<std::int64_t> deadline_us;
        std::optional<std::int64_t> wait_us;
    };
    const Case cases[] = {
        {"lone Esc, at once", "\x1b", arrived_us, std::nullopt, lone_esc_timeout_ms * 1000},
        {"lone Esc, 15 ms later", "\x1b", arrived_us + 15'000, std::nullopt,
         lone_esc_timeout_ms * 1000 - 15'000},
        {"lone Esc, its time up", "\x1b", arrived_us + lone_esc_timeout_ms * 1000, std::nullopt, 0},
        {"lone Esc in a pause that ends first", "\x1b", arrived_us, arrived_us + 10'000, 10'000},
        {"lone Esc in a pause that ends later", "\x1b", arrived_us, arrived_us + 2'000'000,
         lone_esc_timeout_ms * 1000},
        {"a sequence begun", "\x1b[", arrived_us, std::nullopt, sequence_timeout_ms * 1000},
        {"nothing pending, a pause", "a", arrived_us, arrived_us + 2'000'000, 2'000'000},
        {"nothing pending, no limit", "a", arrived_us, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder;
        std::vector<Keystroke> keys;
        decoder_feed(decoder, c.bytes, arrived_ms, keys);
        EXPECT_EQ(key_wait_us(c.deadline_us, decoder_deadline(decoder), c.now_us), c.wait_us);
    }
}

}  // namespace
}  // namespace kestrune
