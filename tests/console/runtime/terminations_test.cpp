// A termination (SIGTERM or SIGHUP) noticed by any wait on the console leaves
// it as an EndRequest for the top of the program to end on: nothing below the
// top closes files, writes or ends the process.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/errors/end_request.h"
#include "console/runtime/key_waits.h"
#include "console/runtime/pauses.h"
#include "support/console_fixture.h"
#include "support/simulated_console.h"

namespace kestrune {
namespace {

using testing::ConsoleFixture;

constexpr std::int64_t terminated_at_ms = 500;

TEST(ConsoleWaits, ATerminationInAnyOfThemIsAnEndRequest) {
    struct Case {
        const char* wait;
        bool stdin_console;
        const char* typed_before;  // keys already there when the wait starts
        std::function<void(ConsoleFixture&)> run;
    };
    const Case cases[] = {
        {"line entry waiting for a key", true, "AB",
         [](ConsoleFixture& f) { f.ask_text("", false); }},
        {"read_keys short of its count", true, "AB",
         [](ConsoleFixture& f) { read_keys(f.console, 7); }},
        {"wait_key", true, "", [](ConsoleFixture& f) { wait_key(f.console); }},
        {"a pause that keys can end", true, "AB",
         [](ConsoleFixture& f) { pause_seconds(f.console, 5); }},
        {"a pause without a time limit", true, "AB",
         [](ConsoleFixture& f) { pause_seconds(f.console, 0); }},
        {"a pause of redirected input", false, "AB",
         [](ConsoleFixture& f) { pause_seconds(f.console, 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        struct Fixture : ConsoleFixture {
            void TestBody() override {}
        } f;
        f.SetUp();
        testing::SimulatedConsole& sim = f.sim;
        sim.stdin_console = c.stdin_console;
        sim.keys_at(0, c.typed_before);
        sim.terminate_at(terminated_at_ms);
        EXPECT_THROW(c.run(f), EndRequest);
        // The wait ended when the termination came, and left the ending to
        // the top: nothing was closed, written or ended here.
        EXPECT_EQ(sim.clock_us, terminated_at_ms * 1000);
        EXPECT_EQ(f.closes, 0);
        EXPECT_EQ(sim.stdout_bytes, "");
        EXPECT_FALSE(sim.exit_status.has_value());
    }
}

}  // namespace
}  // namespace kestrune
