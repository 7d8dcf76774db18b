// The endings after a RunError and after a break: what they write, where,
// the key wait on an interactive console, the closing of files, status 0.
#include "console/endings/endings.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/errors/run_error.h"
#include "support/console_fixture.h"
#include "support/simulated_console.h"

namespace kestrune {
namespace {

using testing::ConsoleFixture;
using testing::expect_screen;

// ----------------------------------------------------------------------------
// After a break

TEST_F(ConsoleFixture, BreakWritesAtTheCursorAndWaitsForAFreshKey) {
    print_text(console.screen, "? AB");
    // Both the queued X and the pending break have to be gone afterwards: a leftover X would end
    // the key wait at once, with the clock still at 0.
    console.queue.push_back(character_key('X'));  // typed ahead: thrown away
    console.break_pending = true;
    sim.keys_at(5000, "Q");
    EXPECT_EQ(ending([&] { end_on_break(console); }), 0);
    expect_screen(console.screen, {{1, "? AB*Break*"}, {2, "Hit any key to return to system"}});
    // The prompt is followed by a line end of its own, so the cursor rests at the start of row 3.
    EXPECT_EQ(console.screen.row, 3);
    EXPECT_EQ(console.screen.column, 1);
    EXPECT_EQ(sim.clock_us, 5'000'000);  // the key wait ended with the key pressed later
    EXPECT_TRUE(console.queue.empty());
    EXPECT_FALSE(console.break_pending);
    EXPECT_EQ(closes, 1);
}

// The two characters of "? " and 78 Zs fill all 80 columns, which leaves the cursor at column 81
// with the wrap still to come. The next character written moves to row 2, so no blank row appears
// between the entry and "*Break*".
TEST_F(ConsoleFixture, BreakAfterAnEntryThatFillsItsRowStartsTheNextRow) {
    print_text(console.screen, "? " + std::string(78, 'Z'));
    ASSERT_EQ(console.screen.column, 81);
    sim.keys_at(1000, "Q");
    EXPECT_EQ(ending([&] { end_on_break(console); }), 0);
    expect_screen(
        console.screen,
        {{1, "? " + std::string(78, 'Z')}, {2, "*Break*"}, {3, "Hit any key to return to system"}});
}

TEST_F(ConsoleFixture, BreakWithStandardOutputRedirectedWritesBytesAndDoesNotWait) {
    sim.stdout_console = false;
    EXPECT_EQ(ending([&] { end_on_break(console); }), 0);
    // Redirected output gets the bare word, with no line end and no prompt. The clock staying at 0
    // shows that no key was waited for, yet the files are still closed.
    EXPECT_EQ(sim.stdout_bytes, "*Break*");
    expect_screen(console.screen, {});
    EXPECT_EQ(sim.clock_us, 0);
    EXPECT_EQ(closes, 1);
}

// ----------------------------------------------------------------------------
// After a RunError

TEST_F(ConsoleFixture, FatalErrorReportOnTheConsoleWaitsForAFreshKey) {
    print_text(console.screen, "HALF A LINE");
    // The address is printed as two halves of four hex digits: 0x12AB34CD gives 12AB:34CD.
    RunError error{err_file_not_found, "File not found", 0x12AB34CD};
    sim.keys_at(0, "ZZZ");  // typed ahead: discarded
    // Keys are dropped for a short time after the wait begins, not only those queued before it, so
    // the Y at 100 ms does not end it and the Q at 3000 ms does.
    sim.keys_at(100, "Y");  // within the settling moment: discarded
    sim.keys_at(3000, "Q");
    EXPECT_EQ(ending([&] { fatal_error(console, error); }), 0);
    expect_screen(console.screen, {{1, "HALF A LINE"},
                                   {2, "File not found in module KESTR74  at address 12AB:34CD"},
                                   {4, "Hit any key to return to system"}});
    EXPECT_EQ(sim.clock_us, 3'000'000);
    EXPECT_EQ(closes, 1);
}

// Closing files and printers may wait (a print command's grace): the
// report, or "*Break*", is on the screen before that wait begins.
TEST_F(ConsoleFixture, TheEndingIsShownBeforeFilesAndPrintersAreClosed) {
    struct Case {
        const char* name;
        std::function<void()> end;
        std::string row_1;
    };
    const Case cases[] = {
        {"a RunError",
         [&] {
             fatal_error(console, RunError{err_device_timeout, "Device timeout", 0x10002});
         },
         "Device timeout in module KESTR74  at address 0001:0002"},
        {"a break", [&] { end_on_break(console); }, "*Break*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frames and screen carry over from the previous case; without this reset an old frame
        // could pass for the new ending, and the text would start on another row.
        sim.frames.clear();
        console.screen = ScreenState{};
        std::vector<std::string> shown_at_close;
        // Takes the place of the fixture's own close hook, and copies the last frame shown at the
        // moment of closing.
        console.close_files_and_end_print_commands = [&] {
            if (!sim.frames.empty()) shown_at_close = testing::screen_rows_text(sim.last_screen());
        };
        // Key times count from the start of the simulated clock, which the previous case has
        // already moved on, so the key is set one second after the present time.
        sim.keys_at(sim.clock_us / 1000 + 1000, "Q");
        ending(c.end);
        // Stays empty if no frame came before the close; stopping here also keeps the index below
        // in range.
        ASSERT_EQ(shown_at_close.size(), 25u) << "nothing was shown before the close";
        // "*Break*" is written at the cursor, on the first row, while an error report starts with
        // a line end and so lands on the second.
        EXPECT_EQ(shown_at_close[c.row_1 == "*Break*" ? 0 : 1], c.row_1);
    }
}

// The report's leading line end is written even when the cursor is already in column 1: after
// "ONE" the cursor is on row 2, which stays blank, and the report goes to row 3.
TEST_F(ConsoleFixture, FatalErrorAtStartOfLineLeavesThatLineEmpty) {
    print_line(console.screen, "ONE");
    sim.keys_at(1000, "Q");
    ending([&] { fatal_error(console, RunError{err_out_of_data, "Out of DATA", 0}); });
    expect_screen(console.screen, {{1, "ONE"},
                                   {3, "Out of DATA in module KESTR74  at address 0000:0000"},
                                   {5, "Hit any key to return to system"}});
}

TEST_F(ConsoleFixture, FatalErrorWithStandardOutputRedirectedWritesBytesAndDoesNotWait) {
    sim.stdout_console = false;
    EXPECT_EQ(ending([&] {
                  fatal_error(console, RunError{err_file_not_found, "File not found", 0xBEEF});
              }),
              0);
    // An address that fits in 16 bits has a high half of 0000. The line ends around the report are
    // sent as CR LF, and the key prompt is left out.
    EXPECT_EQ(sim.stdout_bytes, "\r\nFile not found in module KESTR74  at address 0000:BEEF\r\n");
    expect_screen(console.screen, {});
    EXPECT_EQ(sim.clock_us, 0);
    EXPECT_EQ(closes, 1);
}

TEST(ReportLocation, HasItsFixedFields) {
    EXPECT_EQ(report_location(RunError{53, "File not found", 0x0001F00D}),
              " in module KESTR74  at address 0001:F00D");
}

}  // namespace
}  // namespace kestrune
