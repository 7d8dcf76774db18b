// Pauses on the virtual clock: their length in ticks of the PC timer, the
// key press that ends them early, breaks and redirected input.
#include "console/runtime/pauses.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/console_fixture.h"
#include "support/simulated_console.h"

namespace kestrune {
namespace {

using testing::ConsoleFixture;
using testing::SimulatedConsole;

// The PC timer from its definition: tick k falls k * 65536 / 1193182 s after
// the clock's zero. The index of the last tick at or before a time in
// microseconds: the product us * 1193182 is taken in two 32-bit halves of us
// and divided by 65536 * 1000000 one factor at a time, so that clocks of any
// age (up to thousands of years) fit in 64 bits on every platform.
std::int64_t tick_index(std::int64_t us) {
    const auto time = static_cast<std::uint64_t>(us);
    const std::uint64_t high = (time >> 32) * 1'193'182;          // units of 2^32
    const std::uint64_t low = (time & 0xffff'ffffu) * 1'193'182;  // units of 1
    const std::uint64_t in_65536ths = (high << 16) + (low >> 16);
    return static_cast<std::int64_t>(in_65536ths / 1'000'000);
}

// How many ticks a pause of whole seconds lasts: 18 a second, and one more
// for every fifth second counted from seconds + 2.
std::int64_t ticks_of(int seconds) {
    return 18LL * seconds + (seconds + 2) / 5;
}

// Whether a pause from start_us to end_us saw exactly `ticks` ticks after
// the start and ended at the first whole microsecond of the last of them.
::testing::AssertionResult lasts_ticks(std::int64_t start_us, std::int64_t end_us,
                                       std::int64_t ticks) {
    const std::int64_t seen = tick_index(end_us) - tick_index(start_us);
    const std::int64_t seen_a_us_before = tick_index(end_us - 1) - tick_index(start_us);
    if (seen == ticks && seen_a_us_before == ticks - 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "from " << start_us << " us to " << end_us << " us: " << seen << " ticks, "
           << seen_a_us_before << " a microsecond earlier; expected " << ticks;
}

TEST(PauseLength, TheExamplesInTicks) {
    struct Case {
        int seconds;
        std::int64_t ticks;
    };
    for (const Case& c :
         {Case{1, 18}, Case{2, 36}, Case{3, 55}, Case{4, 73}, Case{26, 473}, Case{30, 546}}) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s");
        ASSERT_TRUE(pause_length_us(c.seconds));
        EXPECT_TRUE(lasts_ticks(0, *pause_length_us(c.seconds), c.ticks));
    }
    EXPECT_EQ(pause_length_us(4), 4'009'555);  // about 4.01 s
}

TEST(PauseLength, EveryLimitedLengthFollowsTheTickCount) {
    std::vector<int> seconds;
    for (int s = 1; s <= 2000; ++s) seconds.push_back(s);
    for (int s : {65535, 65536, 131070, 131071}) seconds.push_back(s);  // the longest
    for (int s : seconds) {
        const std::optional<std::int64_t> length = pause_length_us(s);
        ASSERT_TRUE(length) << s << " s";
        EXPECT_TRUE(lasts_ticks(0, *length, ticks_of(s))) << s << " s";
    }
}

TEST(PauseLength, NoLimitAtZeroBelowAndFrom131072Seconds) {
    for (int unlimited : {INT_MIN, -1, 0, 131072, 131073, 200000, INT_MAX}) {
        EXPECT_FALSE(pause_length_us(unlimited)) << unlimited << " s";
    }
}

// The pause ends at the first microsecond of its last tick, wherever in a
// tick and whenever on the clock it starts: ticks 1 and 18 fall at about
// 54 925.4 us and 988 657.2 us, and a monotonic clock may have run for years.
TEST_F(ConsoleFixture, PauseRunsItsTicksCountedFromTheTickOfItsStart) {
    struct Case {
        std::int64_t start_us;
        int seconds;
    };
    for (const Case& c :
         {Case{0, 3}, Case{30'000, 1}, Case{54'925, 1}, Case{54'926, 1}, Case{988'657, 2},
          Case{988'658, 2}, Case{12'345'678, 4}, Case{10'000'000'000, 26},
          Case{34'560'000'054'925, 26}, Case{3'155'760'000'000'000, 4}}) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s from " + std::to_string(c.start_us) + " us");
        SimulatedConsole fresh;
        Console con;
        con.backend = &fresh;
        fresh.clock_us = c.start_us;
        pause_seconds(con, c.seconds);
        EXPECT_TRUE(lasts_ticks(c.start_us, fresh.clock_us, ticks_of(c.seconds)));
    }
}

TEST_F(ConsoleFixture, KeyPressedDuringPauseEndsItAndStaysQueued) {
    sim.keys_at(1200, "K");
    pause_seconds(console, 4);
    EXPECT_EQ(sim.clock_us, 1'200'000);
    ASSERT_EQ(console.queue.size(), 1u);
    EXPECT_EQ(console.queue.front(), character_key('K'));
}

TEST_F(ConsoleFixture, KeysQueuedBeforePauseDoNotShortenIt) {
    sim.keys_at(0, "AB");
    sim.clock_us = 5000;
    pause_seconds(console, 2);
    EXPECT_TRUE(lasts_ticks(5000, sim.clock_us, ticks_of(2)));
    EXPECT_EQ(console.queue.size(), 2u);
}

TEST_F(ConsoleFixture, BreakEndsPauseAddsNoKeyAndIsRemembered) {
    sim.break_at(500);
    pause_seconds(console, 3);
    EXPECT_EQ(sim.clock_us, 500'000);
    EXPECT_TRUE(console.queue.empty());
    EXPECT_TRUE(console.break_pending);
}

TEST_F(ConsoleFixture, PauseWithRedirectedInputRunsFullTimeAndLeavesKeysUnread) {
    sim.stdin_console = false;
    sim.keys_at(0, "X");
    pause_seconds(console, 2);
    EXPECT_TRUE(lasts_ticks(0, sim.clock_us, ticks_of(2)));
}

}  // namespace
}  // namespace kestrune
