// Line entry on the simulated console: the entry on the screen, the cursor,
// the recovery rows of a refused line, the limit, the legend, the end of
// redirected input, and the breaks that leave it.
#include "console/line_entry/line_entry.h"

#include <gtest/gtest.h>

#include "console/errors/run_error.h"
#include "support/console_fixture.h"
#include "support/simulated_console.h"

namespace kestrune {
namespace {

using testing::ConsoleFixture;
using testing::expect_screen;
using testing::SimulatedConsole;

TEST_F(ConsoleFixture, EntryIsShownAfterPromptAndCursorStaysOrMovesOn) {
    sim.keys_at(0, "Y<enter>");
    EXPECT_EQ(ask_text("WANT A PRINTOUT Y/N ", true), "Y");
    EXPECT_EQ(console.screen.row, 1);
    EXPECT_EQ(console.screen.column, 24);
    sim.keys_at(0, "HELLO<enter>");
    new_line(console.screen);
    EXPECT_EQ(ask_text("", false), "HELLO");
    expect_screen(console.screen, {{1, "WANT A PRINTOUT Y/N ? Y"}, {2, "? HELLO"}});
    EXPECT_EQ(console.screen.row, 3);
    EXPECT_EQ(console.screen.column, 1);
}

TEST_F(ConsoleFixture, CursorShownWhileWaitingInTheShapeOfTheMode) {
    sim.keys_at(10, "A").keys_at(20, "<ins>").keys_at(30, "B").keys_at(40, "<enter>");
    ask_text("", false);
    EXPECT_TRUE(sim.screen_at(5).cursor_visible);
    EXPECT_EQ(sim.screen_at(5).cursor_shape, CursorShape::underline);
    EXPECT_EQ(sim.screen_at(25).cursor_shape, CursorShape::half_block);
    EXPECT_FALSE(console.screen.cursor_visible);
}

TEST_F(ConsoleFixture, RefusedEntriesLeaveTheRowsOfTheRecovery) {
    struct Case {
        const char* keys;
        bool stay;
        std::vector<std::pair<int, std::string>> rows;
    };
    const Case cases[] = {
        {"abc<enter>3<enter>", false, {{1, "? abc"}, {3, "Redo from start"}, {4, "? 3"}}},
        {"1E39<enter>3<enter>",
         false,
         {{1, "? 1E39"}, {3, "Overflow"}, {4, "Redo from start"}, {5, "? 3"}}},
        {"3.0%<enter>3<enter>",
         false,
         {{1, "? 3.0%"}, {3, "Type mismatch"}, {4, "Redo from start"}, {5, "? 3"}}},
    };
    for (const Case& c : cases) {
        SimulatedConsole fresh;
        Console con;
        con.backend = &fresh;
        fresh.keys_at(0, c.keys);
        EXPECT_EQ(input_line(con, "", c.stay, {ItemKind::number_item})[0].number, 3.0f);
        expect_screen(con.screen, c.rows);
    }
}

TEST_F(ConsoleFixture, RefusalOnAQuestionThatStaysOnItsLineHasNoBlankRow) {
    sim.keys_at(0, "A,B<enter>Y<enter>");
    EXPECT_EQ(ask_text("Save to Disk Y/N", true), "Y");
    expect_screen(
        console.screen,
        {{1, "Save to Disk Y/N? A,B"}, {2, "Redo from start"}, {3, "Save to Disk Y/N? Y"}});
}

TEST_F(ConsoleFixture, EmptyEntryGivesZero) {
    sim.keys_at(0, "<enter>");
    EXPECT_EQ(ask_number(), 0.0f);
}

TEST_F(ConsoleFixture, EditedEntryShowsTheFinalLineAndBlanksFreedCells) {
    sim.keys_at(0, "ABCDEF<bs><bs><home><del>X<enter>");
    EXPECT_EQ(ask_text("", false), "XCD");
    expect_screen(console.screen, {{1, "? XCD"}});
}

TEST_F(ConsoleFixture, EnterWithCursorMovedBackLeavesItThere) {
    sim.keys_at(0, "HELLO<home><right><enter>");
    EXPECT_EQ(ask_text("Enter Filename", true), "HELLO");
    EXPECT_EQ(console.screen.row, 1);
    EXPECT_EQ(console.screen.column, 18);  // under the E
}

TEST_F(ConsoleFixture, LongEntryWrapsAndScrollsTheTextWindow) {
    locate(console.screen, 24, 1);
    sim.keys_at(0, std::string(100, 'Q') + "<enter>");
    EXPECT_EQ(ask_text("", false).size(), 100u);
    // "? " and 78 letters on the first row, 22 on the next; the window
    // scrolled once for the entry and once for the line end.
    expect_screen(console.screen, {{22, "? " + std::string(78, 'Q')}, {23, std::string(22, 'Q')}});
    EXPECT_EQ(console.screen.row, 24);
}

TEST_F(ConsoleFixture, EntryEndingInColumn80LeavesOneLineEnd) {
    sim.keys_at(0, std::string(78, 'Z') + "<enter>");
    ask_text("", false);
    EXPECT_EQ(console.screen.row, 2);
    EXPECT_EQ(console.screen.column, 1);
}

TEST_F(ConsoleFixture, LineHoldsAtMost255CharactersAndBeepsBeyond) {
    sim.keys_at(0, std::string(250, 'A'));
    sim.keys_at(100, "BBBBB").keys_at(200, "C").keys_at(300, "<enter>");
    std::string line = ask_text("", false);
    EXPECT_EQ(line, std::string(250, 'A') + "BBBBB");
    EXPECT_EQ(sim.bells, 1);
}

TEST_F(ConsoleFixture, TypedAheadGroupThatWouldPassTheLimitIsRefusedWhole) {
    // 250 letters taken in groups of 16; the last group of 10 fits. Then a
    // group of 8 typed ahead at once would pass 255: refused with one beep.
    sim.keys_at(0, std::string(250, 'A'));
    sim.keys_at(100, "12345678").keys_at(200, "<enter>");
    EXPECT_EQ(ask_text("", false), std::string(250, 'A'));
    EXPECT_EQ(sim.bells, 1);
}

// Groups are made of the keys that arrived together, up to 16, and a group
// that would pass 255 characters is refused whole with one beep.
TEST_F(ConsoleFixture, TypedAheadKeysAreGroupedByArrival) {
    struct Arrival {
        std::int64_t at_ms;
        std::string keys;
    };
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        std::string line;
        int bells;
    };
    const Case cases[] = {
        {"a group of 16 that would make 256 is refused, the next 15 fit",
         {{0, std::string(240, 'A')}, {100, std::string(16, 'B')}, {200, std::string(15, 'C')}},
         std::string(240, 'A') + std::string(15, 'C'),
         1},
        {"17 keys at once are a group of 16 and a group of 1",
         {{0, std::string(239, 'A')}, {100, std::string(17, 'B')}},
         std::string(239, 'A') + std::string(16, 'B'),
         1},
        {"keys that arrive apart are groups of their own",
         {{0, std::string(254, 'A')}, {100, "B"}, {200, "C"}},
         std::string(254, 'A') + "B",
         1},
        {"a group ends at a key that is not typed",
         {{0, std::string(250, 'A')}, {100, "12<bs>3456"}},
         std::string(250, 'A') + "1" + "3456",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim = testing::SimulatedConsole{};
        for (const Arrival& arrival : c.arrivals) sim.keys_at(arrival.at_ms, arrival.keys);
        sim.keys_at(1000, "<enter>");
        EXPECT_EQ(ask_text("", false), c.line);
        EXPECT_EQ(sim.bells, c.bells);
    }
}

// A key typed alone costs one wait on the backend: the group behind it is
// taken from what that wait brought, without a second look.
TEST_F(ConsoleFixture, EachKeyTypedAloneCostsOneWait) {
    sim.keys_at(0, "A").keys_at(100, "B").keys_at(200, "C").keys_at(300, "<enter>");
    EXPECT_EQ(ask_text("", false), "ABC");
    EXPECT_EQ(sim.input_waits, 4);
}

TEST_F(ConsoleFixture, CtrlTShowsTheKeyLegendUntilPressedAgain) {
    sim.keys_at(0, "<c-t><enter>");
    ask_text("", false);
    EXPECT_TRUE(console.screen.key_legend);
    EXPECT_EQ(testing::screen_rows_text(console.screen)[24].substr(0, 2), "1 ");
    sim.keys_at(0, "<c-t><enter>");
    ask_text("", false);
    EXPECT_FALSE(console.screen.key_legend);
}

TEST_F(ConsoleFixture, InputPastEndOfRedirectedInput) {
    sim.stdin_console = false;
    sim.input_ends = true;
    sim.keys_at(0, "12");
    try {
        ask_number();
        FAIL() << "no error";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number, err_input_past_end);
    }
}

// ----------------------------------------------------------------------------
// Breaks

// Runs line entry and tells whether a BreakRequest left it.
template <typename Entry>
bool left_with_break(Entry entry) {
    try {
        entry();
    } catch (const BreakRequest&) {
        return true;
    }
    return false;
}

TEST_F(ConsoleFixture, CtrlCLeavesEntryWithTheCursorWhereBreakIsWritten) {
    struct Case {
        std::string keys;
        std::string row_1;
        int row, column;
    };
    const Case cases[] = {
        {"AB<c-c>XY", "? AB", 1, 5},
        {"<c-c>", "?", 1, 3},
        // Moved back into the entry: the cursor stays under the character.
        {"HELLO<home><right><c-c>", "? HELLO", 1, 4},
        // An entry ending in column 80 leaves the cursor in the column-81 state.
        {std::string(78, 'Z') + "<c-c>", "? " + std::string(78, 'Z'), 1, 81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        SimulatedConsole fresh;
        Console con;
        con.backend = &fresh;
        fresh.keys_at(0, c.keys);
        EXPECT_TRUE(left_with_break([&] { input_line(con, "", false, {ItemKind::text_item}); }));
        expect_screen(con.screen, {{1, c.row_1}});
        EXPECT_EQ(con.screen.row, c.row);
        EXPECT_EQ(con.screen.column, c.column);
        EXPECT_FALSE(fresh.exit_status);  // the ending is the top's, not line entry's
    }
}

TEST_F(ConsoleFixture, BreakRequestActsWhenEntryWaitsWithEmptyQueue) {
    sim.break_at(100).keys_at(1000, "Q");
    EXPECT_TRUE(left_with_break([&] { ask_text("", false); }));
    EXPECT_EQ(sim.clock_us, 100'000);
    expect_screen(console.screen, {{1, "?"}});
    EXPECT_EQ(console.screen.column, 3);
    EXPECT_EQ(closes, 0);
}

TEST_F(ConsoleFixture, BreakRequestWaitsUntilTheQueuedKeysAreTaken) {
    sim.break_at(0).keys_at(0, "AB").keys_at(1000, "<enter>");
    EXPECT_TRUE(left_with_break([&] { ask_text("", false); }));
    expect_screen(console.screen, {{1, "? AB"}});
    EXPECT_EQ(console.screen.column, 5);
}

TEST_F(ConsoleFixture, CtrlCQueuedBeforeEntryStartsBreaksThere) {
    console.queue.push_back(character_key(3));
    sim.keys_at(1000, "Q");
    EXPECT_TRUE(left_with_break([&] { ask_text("", false); }));
    expect_screen(console.screen, {{1, "?"}});
    EXPECT_EQ(sim.clock_us, 0);
}

}  // namespace
}  // namespace kestrune
