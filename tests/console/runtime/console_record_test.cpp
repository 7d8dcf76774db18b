// The console record over its seam: the screen mode the display must show,
// and the screen shown at once.
#include "console/runtime/console_record.h"

#include <gtest/gtest.h>

#include "console/errors/run_error.h"
#include "support/console_fixture.h"
#include "support/simulated_console.h"

namespace kestrune {
namespace {

using testing::ConsoleFixture;
using testing::expect_screen;

// Runs set_screen_mode and present_screen against the simulated console. A mode the display cannot
// show must raise the error and leave the screen model alone, so the old mode and the text already
// printed are still there afterwards.
TEST_F(ConsoleFixture, ScreenModeThatTheDisplayCannotShow) {
    sim.fits = false;
    print_text(console.screen, "KEEP");
    try {
        set_screen_mode(console, ScreenMode::graphics);
        FAIL();
    } catch (const RunError& error) {
        EXPECT_EQ(error.number, err_illegal_function_call);
    }
    EXPECT_EQ(console.screen.mode, ScreenMode::text);
    expect_screen(console.screen, {{1, "KEEP"}});
}

TEST_F(ConsoleFixture, PresentScreenShowsTheModelAtOnceWithoutWaiting) {
    sim.clock_us = 700'000;
    // The key is due at 900 ms and the clock stands at 700 ms, so a present_screen that waited
    // would move the clock or queue the key.
    sim.keys_at(900, "A");
    print_text(console.screen, "NOW");
    present_screen(console);
    EXPECT_EQ(sim.clock_us, 700'000);
    ASSERT_EQ(sim.frames.size(), 1u);
    EXPECT_EQ(sim.frames[0].at_us, 700'000);
    expect_screen(sim.frames[0].screen, {{1, "NOW"}});
    EXPECT_TRUE(console.queue.empty());
}

}  // namespace
}  // namespace kestrune
