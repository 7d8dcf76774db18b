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
// the clock's zero. The index of the last tick at or before a time in ms.
std::int64_t tick_index(std::int64_t ms) {
    return ms * 1'193'182 / 65'536'000;
}

// How many ticks a pause of whole seconds lasts: 18 a second, and one more
// for every fifth second counted from seconds + 2.
std::int64_t ticks_of(int seconds) {
    return 18LL * seconds + (seconds + 2) / 5;
}

// Whether a pause from start_ms to end_ms saw exactly `ticks` ticks after
// the start and ended at the first whole millisecond of the last of them.
::testing::AssertionResult lasts_ticks(std::int64_t start_ms, std::int64_t end_ms,
                                       std::int64_t ticks) {
    const std::int64_t seen = tick_index(end_ms) - tick_index(start_ms);
    const std::int64_t seen_a_ms_before = tick_index(end_ms - 1) - tick_index(start_ms);
    if (seen == ticks && seen_a_ms_before == ticks - 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "from " << start_ms << " ms to " << end_ms << " ms: " << seen << " ticks, "
           << seen_a_ms_before << " a millisecond earlier; expected " << ticks;
}

TEST(PauseLength, TheExamplesInTicks) {
    struct Case {
        int seconds;
        std::int64_t ticks;
    };
    for (const Case& c :
         {Case{1, 18}, Case{2, 36}, Case{3, 55}, Case{4, 73}, Case{26, 473}, Case{30, 546}}) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s");
        ASSERT_TRUE(pause_length_ms(c.seconds));
        EXPECT_TRUE(lasts_ticks(0, *pause_length_ms(c.seconds), c.ticks));
    }
    EXPECT_EQ(pause_length_ms(4), 4010);  // about 4.01 s
}

TEST(PauseLength, EveryLimitedLengthFollowsTheTickCount) {
    std::vector<int> seconds;
    for (int s = 1; s <= 2000; ++s) seconds.push_back(s);
    for (int s : {65535, 65536, 131070, 131071}) seconds.push_back(s);  // the longest
    for (int s : seconds) {
        const std::optional<std::int64_t> length = pause_length_ms(s);
        ASSERT_TRUE(length) << s << " s";
        EXPECT_TRUE(lasts_ticks(0, *length, ticks_of(s))) << s << " s";
    }
}

TEST(PauseLength, NoLimitAtZeroBelowAndFrom131072Seconds) {
    for (int unlimited : {INT_MIN, -1, 0, 131072, 131073, 200000, INT_MAX}) {
        EXPECT_FALSE(pause_length_ms(unlimited)) << unlimited << " s";
    }
}

TEST_F(ConsoleFixture, PauseRunsItsTicksCountedFromTheTickOfItsStart) {
    struct Case {
        std::int64_t start_ms;
        int seconds;
    };
    // Ticks 1 and 18 fall at about 54.9 ms and 988.6 ms.
    for (const Case& c : {Case{0, 3}, Case{30, 1}, Case{54, 1}, Case{55, 1}, Case{988, 2},
                          Case{989, 2}, Case{12'345, 4}, Case{10'000'000, 26}}) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s from " + std::to_string(c.start_ms) + " ms");
        SimulatedConsole fresh;
        Console con;
        con.backend = &fresh;
        fresh.clock_ms = c.start_ms;
        pause_seconds(con, c.seconds);
        EXPECT_TRUE(lasts_ticks(c.start_ms, fresh.clock_ms, ticks_of(c.seconds)));
    }
}

TEST_F(ConsoleFixture, KeyPressedDuringPauseEndsItAndStaysQueued) {
    sim.keys_at(1200, "K");
    pause_seconds(console, 4);
    EXPECT_EQ(sim.clock_ms, 1200);
    ASSERT_EQ(console.queue.size(), 1u);
    EXPECT_EQ(console.queue.front(), character_key('K'));
}

TEST_F(ConsoleFixture, KeysQueuedBeforePauseDoNotShortenIt) {
    sim.keys_at(0, "AB");
    sim.clock_ms = 5;
    pause_seconds(console, 2);
    EXPECT_TRUE(lasts_ticks(5, sim.clock_ms, ticks_of(2)));
    EXPECT_EQ(console.queue.size(), 2u);
}

TEST_F(ConsoleFixture, BreakEndsPauseAddsNoKeyAndIsRemembered) {
    sim.break_at(500);
    pause_seconds(console, 3);
    EXPECT_EQ(sim.clock_ms, 500);
    EXPECT_TRUE(console.queue.empty());
    EXPECT_TRUE(console.break_pending);
}

TEST_F(ConsoleFixture, PauseWithRedirectedInputRunsFullTimeAndLeavesKeysUnread) {
    sim.stdin_console = false;
    sim.keys_at(0, "X");
    pause_seconds(console, 2);
    EXPECT_TRUE(lasts_ticks(0, sim.clock_ms, ticks_of(2)));
}

}  // namespace
}  // namespace kestrune
