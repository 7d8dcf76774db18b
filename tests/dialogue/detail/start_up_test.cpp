// Title screen, password gate, menu loop and the exit notice, run as a whole
// program on the simulated console.
#include <gtest/gtest.h>

#include "dialogue/detail/exit_notice.h"
#include "dialogue/detail/menu.h"
#include "dialogue/detail/start_up.h"
#include "support/exit_notice_layout.h"
#include "tests/dialogue/dialogue_fixture.h"

namespace kestrune {
namespace {

using testing::DialogueRun;
using testing::expect_screen;
using testing::step_ms;
using testing::ticks_between;

TEST(TitleScreen, ShowsTitleInModeTwoThenTheSmilingFace) {
    DialogueRun run;
    run.pass_gate();
    run.step("3<enter>");
    EXPECT_EQ(run.run(), 0);

    const ScreenState& title = run.sim.screen_at(100);
    EXPECT_EQ(title.mode, ScreenMode::graphics);
    expect_screen(title, {{9, std::string(22, ' ') + "THE KESTRUNE-VERSION 7.4"},
                          {11, std::string(32, ' ') + title_notice}});
    EXPECT_EQ(title.cells[8][22].foreground, colour_white);
    ASSERT_FALSE(run.sim.timed_waits.empty());
    const auto& title_pause = run.sim.timed_waits[0];
    EXPECT_EQ(title_pause.from_us, 0);
    EXPECT_EQ(ticks_between(title_pause.from_us, title_pause.until_us), 73);

    // The glyph stays alone on the screen for the gate's first pause.
    const ScreenState& face = run.sim.screen_at(title_pause.until_us / 1000 + 10);
    EXPECT_EQ(face.mode, ScreenMode::graphics);
    expect_screen(face, {{12, std::string(39, ' ') + "\x01"}});
    EXPECT_EQ(face.row, 13);
    EXPECT_EQ(face.column, 1);
    const auto& gate_pause = run.sim.timed_waits[1];
    EXPECT_EQ(ticks_between(gate_pause.from_us, gate_pause.until_us), 55);

    const ScreenState& gate = run.before_step(1);
    EXPECT_EQ(gate.mode, ScreenMode::text);
    expect_screen(gate, {{1, "ENTER PASSWORD"}});
    EXPECT_FALSE(gate.cursor_visible);
}

TEST(PasswordGate, AcceptsCapitalsOrSmallLettersAndRefusesTheRest) {
    struct Case {
        const char* entry;
        bool accepted;
    };
    for (const Case& c :
         {Case{"KESTREL", true}, Case{"kestrel", true}, Case{"Kestrel", false},
          Case{"KESTREl", false}, Case{"FALCONS", false}, Case{"KESTRE<enter>", false}}) {
        DialogueRun run;
        run.step(c.entry);
        if (!c.accepted) run.step(testing::test_access_word);  // a second try, right
        run.step("3<enter>");
        EXPECT_EQ(run.run(), 0);
        // After a refusal the menu appears only after the second try.
        const ScreenState& after_first = run.before_step(2);
        EXPECT_EQ(testing::screen_rows_text(after_first)[0],
                  c.accepted ? testing::trimmed(menu_line) : "ENTER PASSWORD")
            << c.entry;
    }
}

TEST(PasswordGate, TypedWordIsWipedOnceChecked) {
    DialogueRun run;
    run.pass_gate();
    run.step("3<enter>");  // the exit keeps the working values as they are
    EXPECT_EQ(run.run(), 0);
    const std::string& entry = run.program->state.access_entry;
    EXPECT_TRUE(entry.empty());
    // Overwritten, not only emptied: none of the seven letters is left.
    ASSERT_GE(entry.capacity(), 7u);
    EXPECT_EQ(std::string_view(entry.data(), 7), std::string(7, '\0'));
}

TEST(PasswordGate, WrongEntryStandsAloneDuringThePauseThenAsksAgain) {
    DialogueRun run;
    run.step("FALCONS");
    run.pass_gate();
    run.step("3<enter>");
    run.run();
    const ScreenState& wrong = run.sim.screen_at(step_ms + 100);
    expect_screen(wrong, {{1, "WRONG PASSWORD"}});
    expect_screen(run.before_step(2), {{1, "ENTER PASSWORD"}});
    // The wrong entry is followed by the three-second pause of the next try.
    bool found = false;
    for (const auto& wait : run.sim.timed_waits) {
        if (wait.from_us == step_ms * 1000) {
            EXPECT_EQ(ticks_between(wait.from_us, wait.until_us), 55);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(PasswordGate, KeyDuringThePauseEndsItAndIsTheFirstOfTheSeven) {
    DialogueRun run;
    // The title pause ends at about 4010 ms; the gate's pause would last
    // until about 7030 ms. K pressed at 5000 ends it.
    run.sim.keys_at(5000, "K");
    run.sim.keys_at(6000, "ESTREL");
    run.step("3<enter>");
    EXPECT_EQ(run.run(), 0);
    expect_screen(run.sim.screen_at(5500), {{1, "ENTER PASSWORD"}});
    EXPECT_EQ(testing::screen_rows_text(run.before_step(1))[0], testing::trimmed(menu_line));
}

TEST(PasswordGate, KeysBeyondTheSeventhCountTowardsTheNextEntry) {
    DialogueRun run;
    run.step("FALCONSKESTREL");
    run.step("3<enter>");
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(testing::screen_rows_text(run.before_step(2))[0], testing::trimmed(menu_line));
}

TEST(PasswordGate, EnterAfterTheWordIsAnEmptyMenuEntry) {
    DialogueRun run;
    run.step("KESTREL<enter>");
    run.step("N<enter>");
    run.step("<c-c>");
    run.step("Q");
    EXPECT_EQ(run.run(), 0);
    // The scramble dialogue started without a choice being typed.
    expect_screen(run.before_step(2),
                  {{1, testing::trimmed(menu_line)}, {2, "?"}, {3, "WANT A PRINTOUT Y/N ?"}});
}

TEST(Menu, DispatchesOnTheChoiceAsASinglePrecisionNumber) {
    struct Case {
        const char* entry;
        const char* next_prompt;  // what the dialogue shows next, or "" for the exit
    };
    const Case cases[] = {
        {"3", ""},
        {"3.0", ""},
        {"2.9999999", ""},
        {"2", " REVIEW AND UNSCRAMBLE FILE ON DISK Y/N?"},
        {"1", "WANT A PRINTOUT Y/N ?"},
        {"0", "WANT A PRINTOUT Y/N ?"},
        {"7", "WANT A PRINTOUT Y/N ?"},
        {"-2", "WANT A PRINTOUT Y/N ?"},
        {"2.5", "WANT A PRINTOUT Y/N ?"},
        {"", "WANT A PRINTOUT Y/N ?"},
    };
    for (const Case& c : cases) {
        DialogueRun run;
        run.pass_gate();
        run.step(std::string(c.entry) + "<enter>");
        run.step("<c-c>");
        run.step("Q");
        EXPECT_EQ(run.run(), 0);
        std::vector<std::string> rows = testing::screen_rows_text(run.screen());
        EXPECT_EQ(rows[1], testing::trimmed(std::string("? ") + c.entry)) << c.entry;
        if (*c.next_prompt == '\0') {
            EXPECT_EQ(rows[2], testing::trimmed(exit_notice[0])) << c.entry;
        } else {
            EXPECT_EQ(rows[2], std::string(c.next_prompt) + " *Break*") << c.entry;
        }
    }
}

TEST(Menu, ExitLeavesMenuEntryAndTheNoticeBelowIt) {
    DialogueRun run;
    run.pass_gate();
    run.step("3<enter>");
    EXPECT_EQ(run.run(), 0);
    auto rows = testing::notice_rows(3);
    rows.insert(rows.begin(), {{1, testing::trimmed(menu_line)}, {2, "? 3"}});
    expect_screen(run.screen(), rows);
    EXPECT_EQ(run.screen().row, 20);
    EXPECT_EQ(run.screen().column, 1);
    // The menu's pause after the gate ran on the password screen.
    expect_screen(run.sim.screen_at(step_ms + 100), {{1, "ENTER PASSWORD"}});
}

// The menu's pause is two seconds, 36 ticks of the PC timer, whatever came
// before it: the gate, a scramble pass that saved its message, or an
// unscramble pass, whose own reading pause comes first.
TEST(Menu, EveryPauseBeforeTheMenuLastsThirtySixTicks) {
    DialogueRun run;
    run.pass_gate();
    run.step("1<enter>");
    run.step("N<enter>");
    run.step("HELLO<enter>");
    run.step("Y<enter>");
    run.step("hello.txt<enter>");
    run.step("2<enter>");
    run.step("Y<enter>");
    run.step("HELLO.TXT<enter>");
    run.step("3<enter>");
    EXPECT_EQ(run.run(), 0);
    std::vector<std::int64_t> ticks;
    for (const auto& wait : run.sim.timed_waits) {
        ticks.push_back(ticks_between(wait.from_us, wait.until_us));
    }
    // The title, the gate, the menu after the gate, after the scramble
    // pass, the reading pause of "HELLO*" (one second), the menu after it.
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{73, 55, 36, 36, 18, 36}));
    ASSERT_EQ(run.sim.timed_waits.size(), 6u);
    EXPECT_EQ(run.sim.timed_waits[2].from_us, 1 * step_ms * 1000);
    EXPECT_EQ(run.sim.timed_waits[3].from_us, 6 * step_ms * 1000);
    EXPECT_EQ(run.sim.timed_waits[5].from_us, run.sim.timed_waits[4].until_us);
    // Each menu pause ends on the menu and its entry line, on a cleared screen.
    for (std::size_t i : {2u, 3u, 5u}) {
        expect_screen(run.sim.screen_at(run.sim.timed_waits[i].until_us / 1000 + 1),
                      {{1, testing::trimmed(menu_line)}, {2, "?"}});
    }
}

TEST(Menu, EntryThatIsNoNumberIsAskedForAgain) {
    DialogueRun run;
    run.pass_gate();
    run.step("abc<enter>");
    run.step("3<enter>");
    EXPECT_EQ(run.run(), 0);
    expect_screen(
        run.before_step(3),
        {{1, testing::trimmed(menu_line)}, {2, "? abc"}, {4, "Redo from start"}, {5, "?"}});
}

TEST(Menu, CtrlCInTheEntryEndsWithBreakAndAWaitForAFreshKey) {
    DialogueRun run;
    run.pass_gate();
    run.step("12<c-c>XY");  // X and Y typed ahead: thrown away by the ending
    const std::int64_t key_at = run.step("Q");
    EXPECT_EQ(run.run(), 0);
    expect_screen(run.screen(), {{1, testing::trimmed(menu_line)},
                                 {2, "? 12*Break*"},
                                 {3, "Hit any key to return to system"}});
    EXPECT_EQ(run.screen().row, 4);
    EXPECT_EQ(run.screen().column, 1);
    EXPECT_EQ(run.sim.clock_us, key_at * 1000);
}

TEST(Menu, CtrlBreakWhileTheEntryWaitsEndsWithBreak) {
    DialogueRun run;
    run.pass_gate();
    run.sim.break_at(2 * step_ms);  // no key: the entry waits when it comes
    run.sim.keys_at(3 * step_ms, "Q");
    EXPECT_EQ(run.run(), 0);
    expect_screen(run.screen(), {{1, testing::trimmed(menu_line)},
                                 {2, "? *Break*"},
                                 {3, "Hit any key to return to system"}});
}

TEST(ExitNotice, LinesKeepTheirLayout) {
    ASSERT_EQ(exit_notice.size(), testing::exit_notice_layout.size());
    testing::expect_exit_notice_layout(
        [](int line) { return std::string(exit_notice[static_cast<std::size_t>(line - 1)]); },
        true);
}

}  // namespace
}  // namespace kestrune
