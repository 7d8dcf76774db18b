// The quiet ending: a termination noticed by any wait, or redirected input
// that runs out at the password gate, ends the program at its top with
// status 0, the printers closed and nothing more shown.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/simulated_console.h"
#include "tests/dialogue/dialogue_fixture.h"

namespace kestrune {
namespace {

using testing::DialogueRun;
using testing::screen_rows_text;
using testing::step_ms;

TEST(QuietEnding, EveryWaitEndsThroughTheTop) {
    struct Case {
        const char* where;
        // Schedules the run's keys and its ending; gives when the screen last
        // changed before the ending.
        std::function<std::int64_t(DialogueRun&)> script;
        bool prints;  // the printer is open when the ending comes
    };
    const Case cases[] = {
        {"the gate, short of the seventh key",
         [](DialogueRun& run) {
             const std::int64_t last = run.step("KES");
             run.sim.terminate_at(last + step_ms);
             return last;
         },
         false},
        {"the menu's pause after the gate",
         [](DialogueRun& run) {
             const std::int64_t last = run.step(testing::test_access_word);
             run.sim.terminate_at(last + 100);
             return last;
         },
         false},
        {"line entry of the save question, with the printer open",
         [](DialogueRun& run) {
             run.pass_gate();
             run.step("1<enter>");
             run.step("Y<enter>");
             const std::int64_t last = run.step("HI THERE<enter>");
             run.sim.terminate_at(last + step_ms);
             return last;
         },
         true},
        {"the gate, when redirected input runs out",
         [](DialogueRun& run) {
             run.sim.stdin_console = false;
             run.sim.input_ends = true;
             return run.step("KES");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        DialogueRun run;
        const std::int64_t last_change = c.script(run);
        EXPECT_EQ(run.run(), 0);
        // Nothing is written by the ending: the screen is the one the last
        // step left.
        EXPECT_EQ(screen_rows_text(run.screen()), screen_rows_text(run.sim.screen_at(last_change)));
        EXPECT_EQ(run.sim.stdout_bytes, "");
        // The print command was closed and ended: all it was given is there.
        if (c.prints) {
            const std::string text = screen_rows_text(run.screen())[0];
            EXPECT_EQ(run.paper(), text + "\r\n\r\n\r\n\r\n");
        }
    }
}

}  // namespace
}  // namespace kestrune
