// read_keys and wait_key: exact counts of keystrokes, special keys as code 0,
// Ctrl-C as a key, and the two ends of redirected input.
#include "console/runtime/key_waits.h"

#include <gtest/gtest.h>

#include "console/errors/end_request.h"
#include "console/errors/run_error.h"
#include "support/console_fixture.h"
#include "support/run_errors.h"
#include "support/simulated_console.h"

namespace kestrune {
namespace {

using testing::ConsoleFixture;
using testing::expect_screen;

TEST_F(ConsoleFixture, ReadKeysGivesCodesAndZeroForSpecialKeys) {
    sim.keys_at(0, "AB<up>CD<other>E<enter>FG");
    EXPECT_EQ(read_keys(console, 7), std::string("AB\0CDE\r", 7));
    EXPECT_EQ(read_keys(console, 2), "FG");
    EXPECT_EQ(read_keys(console, 0), "");
    EXPECT_FALSE(console.screen.cursor_visible);
}

TEST_F(ConsoleFixture, ReadKeysTakesCtrlCAsAKey) {
    sim.keys_at(0, "<c-c><c-g>ABCDE");
    EXPECT_EQ(read_keys(console, 7),
              "\x03\x07"
              "ABCDE");
}

// The quiet ending itself (files closed, status 0) is the top's: see the
// dialogue's tests of run_program.
TEST_F(ConsoleFixture, ReadKeysAtEndOfRedirectedInputAsksForTheQuietEnding) {
    sim.stdin_console = false;
    sim.input_ends = true;
    sim.keys_at(0, "ABC");
    EXPECT_THROW(read_keys(console, 7), EndRequest);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(sim.exit_status.has_value());
    EXPECT_EQ(sim.stdout_bytes, "");
    expect_screen(console.screen, {});
}

TEST_F(ConsoleFixture, WaitKeyGivesEachKeyAsItIsWhenItArrives) {
    sim.keys_at(0, "A").keys_at(300, "<up><c-c>");
    EXPECT_EQ(wait_key(console), character_key('A'));
    EXPECT_EQ(sim.clock_us, 0);
    EXPECT_EQ(wait_key(console), special_key(SpecialKey::up));
    EXPECT_EQ(sim.clock_us, 300'000);
    EXPECT_EQ(wait_key(console), character_key(3));
    EXPECT_FALSE(console.screen.cursor_visible);
}

TEST_F(ConsoleFixture, WaitKeyAtEndOfRedirectedInputIsInputPastEnd) {
    sim.stdin_console = false;
    sim.input_ends = true;
    sim.keys_at(0, "A");
    EXPECT_EQ(wait_key(console), character_key('A'));
    EXPECT_EQ(testing::error_number_of([&] { wait_key(console); }), err_input_past_end);
}

}  // namespace
}  // namespace kestrune
