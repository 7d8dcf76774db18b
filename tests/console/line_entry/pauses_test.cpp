// Pauses on the virtual clock: their length in ticks of the PC timer, the
// key press that ends them early, breaks and redirected input.
#include "console/line_entry/pauses.h"

#include <gtest/gtest.h>

#include "support/console_fixture.h"
#include "support/simulated_console.h"

namespace kestrune {
namespace {

using testing::ConsoleFixture;

TEST(PauseLength, CountsTicksOfThePcTimer) {
    struct Case {
        int seconds;
        std::int64_t ticks;
    };
    for (const Case& c :
         {Case{1, 18}, Case{2, 36}, Case{3, 55}, Case{4, 73}, Case{26, 473}, Case{30, 546}}) {
        // A tick is 65536 / 1193182 s; the length is rounded up to whole ms.
        std::int64_t expected = (c.ticks * 65'536'000 + 1'193'181) / 1'193'182;
        EXPECT_EQ(pause_length_ms(c.seconds), expected) << c.seconds << " s";
    }
    EXPECT_EQ(pause_length_ms(4), 4010);  // about 4.01 s
    for (int unlimited : {0, -1, 131072, 200000}) EXPECT_FALSE(pause_length_ms(unlimited));
}

TEST_F(ConsoleFixture, PauseRunsItsFullTimeWithoutKeys) {
    pause_seconds(console, 3);
    EXPECT_EQ(sim.clock_ms, *pause_length_ms(3));
}

TEST_F(ConsoleFixture, PauseEndsAtTheTickAfterStartingBetweenTicks) {
    sim.clock_ms = 30;  // within the first tick
    pause_seconds(console, 1);
    EXPECT_EQ(sim.clock_ms, *pause_length_ms(1));  // tick 18 falls at the same time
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
    EXPECT_EQ(sim.clock_ms, *pause_length_ms(2));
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
    EXPECT_EQ(sim.clock_ms, *pause_length_ms(2));
}

}  // namespace
}  // namespace kestrune
