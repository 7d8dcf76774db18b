// The scramble dialogue as a user meets it: questions, the scrambled text on
// the screen and the paper, the message file, the exit through the notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cipher/transforms.h"
#include "dialogue/detail/exit_notice.h"
#include "dialogue/detail/menu.h"
#include "tests/dialogue/dialogue_fixture.h"

namespace kestrune {
namespace {

using testing::DialogueRun;
using testing::expect_screen;
using testing::read_file;

// The scrambled text of a sentence with the edition's table from its start.
std::string scrambled(std::string_view sentence) {
    KeyCursor cursor;
    return scramble_text(cursor, sentence, [](std::uint8_t) {});
}

std::string paper_for(const std::string& text) {
    std::string paper;
    for (std::size_t i = 0; i < text.size(); ++i) {
        paper += text[i];
        if (i % 80 == 79) paper += "\r\n";
    }
    for (int i = 0; i < 4; ++i) paper += "\r\n";
    return paper;
}

// Menu choice 1, the printout answer, the sentence, the save answer and the
// file name, each a step of its own; then the exit from the next menu.
struct ScrambleRun : DialogueRun {
    int save_step = 0;
    ScrambleRun(std::string_view printout, std::string_view sentence, std::string_view save,
                std::string_view file_name = "MSG.TXT") {
        pass_gate();
        step("1<enter>");
        step(std::string(printout) + "<enter>");
        step(std::string(sentence) + "<enter>");
        save_step = static_cast<int>(step(std::string(save) + "<enter>") / testing::step_ms);
        if (save != "N" && save != "n") {
            step(std::string(file_name) + "<enter>");
            step("3<enter>");
        }
    }

    // The screen as it stands when a print command is first waited for,
    // filled in by the run.
    std::shared_ptr<std::vector<std::string>> screen_at_the_first_wait() {
        auto shown = std::make_shared<std::vector<std::string>>();
        PrinterCalls& calls = program->printers.calls;
        calls.wait_command = [this, shown, wait = calls.wait_command](int pid, int timeout_ms) {
            if (shown->empty()) *shown = testing::screen_rows_text(sim.last_screen());
            return wait(pid, timeout_ms);
        };
        return shown;
    }
};

TEST(ScrambleDialogue, ScreenAtTheSaveQuestionAndTheSavedFile) {
    ScrambleRun run("N", "HELLO", "Y");
    EXPECT_EQ(run.run(), 0);
    const std::string text = scrambled("HELLO");
    ASSERT_EQ(text.size(), 6u);
    expect_screen(run.before_step(run.save_step), {{1, text}, {5, "Save to Disk Y/N?"}});
    // Before the sentence: the printout question, its answer, the heading
    // and four blank lines.
    expect_screen(run.before_step(4), {{1, testing::trimmed(menu_line)},
                                       {2, "? 1"},
                                       {3, "WANT A PRINTOUT Y/N ? N"},
                                       {4, "ENTER SENTANCE (IN UPPERCASE)"},
                                       {9, "?"}});
    EXPECT_EQ(read_file(run.dir.path / "MSG.TXT"), text + "\r\n");
    EXPECT_FALSE(std::filesystem::exists(run.paper_path()));
}

TEST(ScrambleDialogue, PrintedCopyGoesToPaperWithFourLineEnds) {
    struct Case {
        std::string sentence;
    };
    for (const Case& c :
         {Case{""}, Case{"Q"}, Case{"ATTACK AT DAWN"}, Case{std::string(79, 'A')},
          Case{std::string(80, 'B')}, Case{std::string(81, 'C')}, Case{std::string(160, 'D')}}) {
        ScrambleRun run("Y", c.sentence, "Y");
        EXPECT_EQ(run.run(), 0);
        const std::string text = scrambled(c.sentence);
        EXPECT_EQ(run.paper(), paper_for(text)) << c.sentence.size() << " characters";
        EXPECT_EQ(read_file(run.dir.path / "MSG.TXT"), text + "\r\n");
    }
}

TEST(ScrambleDialogue, OnlyNMeansNoForBothQuestions) {
    struct Case {
        const char* answer;
        bool no;
    };
    for (const Case& c :
         {Case{"N", true}, Case{"n", true}, Case{"Y", false}, Case{"YES", false}, Case{"NO", false},
          Case{"no", false}, Case{"1", false}, Case{"", false}}) {
        SCOPED_TRACE(c.answer);
        ScrambleRun printout_run(c.answer, "AB", "Y");
        EXPECT_EQ(printout_run.run(), 0);
        EXPECT_EQ(std::filesystem::exists(printout_run.paper_path()), !c.no);

        ScrambleRun save_run("N", "AB", c.answer);
        EXPECT_EQ(save_run.run(), 0);
        // A no ends the program through the notice; a yes asks for a file name.
        std::vector<std::string> rows = testing::screen_rows_text(save_run.screen());
        if (c.no) {
            EXPECT_EQ(rows[6].substr(0, 20), std::string(exit_notice[0]).substr(0, 20));
        } else {
            EXPECT_TRUE(std::filesystem::exists(save_run.dir.path / "MSG.TXT"));
        }
    }
}

TEST(ScrambleDialogue, DecliningToSaveShowsTheNoticeBelowTheScrambledText) {
    ScrambleRun run("N", "ABC", "N");
    EXPECT_EQ(run.run(), 0);
    std::vector<std::pair<int, std::string>> rows = testing::notice_rows(7);
    rows.insert(rows.begin(), {{1, scrambled("ABC")}, {5, "Save to Disk Y/N? N"}});
    expect_screen(run.screen(), rows);
    EXPECT_TRUE(std::filesystem::is_empty(run.dir.path));
}

// After a printout the exit notice is on the screen while the print
// command finishes its job; one that does not finish within the printer
// timeout is ended, and its "Device timeout" stands below the notice.
TEST(ScrambleDialogue, NoticeIsShownWhileThePrintCommandFinishes) {
    struct Case {
        const char* name;
        const char* after_input;  // what the command does once its input ends
        bool times_out;
    };
    const Case cases[] = {
        {"it ends", "", false},
        {"it does not end", "; sleep 60", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrambleRun run("Y", "ABC", "N");
        run.program->printers.targets[0] =
            "|cat > '" + run.paper_path().string() + "'" + c.after_input;
        run.program->printers.timeout_ms = 100;
        if (c.times_out) run.step("Q");
        const auto shown = run.screen_at_the_first_wait();
        EXPECT_EQ(run.run(), 0);
        const std::vector<std::string>& shown_at_the_wait = *shown;
        ASSERT_FALSE(shown_at_the_wait.empty());
        EXPECT_EQ(shown_at_the_wait[6], testing::trimmed(exit_notice[0]));
        EXPECT_EQ(shown_at_the_wait[22], testing::trimmed(exit_notice.back()));
        EXPECT_EQ(run.paper(), paper_for(scrambled("ABC")));
        const std::vector<std::string> rows = testing::screen_rows_text(run.screen());
        if (!c.times_out) {
            EXPECT_EQ(rows, shown_at_the_wait);
            continue;
        }
        // The report went on below the notice, which scrolled up to make
        // room: the line the cursor stood on stays empty, and the notice's
        // last line is right above it.
        const auto report = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
            return row.rfind("Device timeout in module KESTR74  at address ", 0) == 0;
        });
        ASSERT_NE(report, rows.end()) << ::testing::PrintToString(rows);
        ASSERT_GE(report - rows.begin(), 2);
        EXPECT_EQ(*(report - 1), "");
        EXPECT_EQ(*(report - 2), testing::trimmed(exit_notice.back()));
    }
}

// A save to LPT1: whose print command stops reading is reported as a
// printout's failure is: the report is on the screen before the command is
// given its grace and told to end.
TEST(ScrambleDialogue, FailedSaveToAPrinterIsReportedBeforeItsCommandIsClosed) {
    ScrambleRun run("N", "ABC", "Y", "LPT1:");
    run.step("Q");
    run.program->printers.targets[0] = "|exec sleep 60";
    run.program->printers.timeout_ms = 100;
    const auto shown = run.screen_at_the_first_wait();
    EXPECT_EQ(run.run(), 0);
    const std::vector<std::string>& shown_at_the_wait = *shown;
    ASSERT_FALSE(shown_at_the_wait.empty()) << "the command was not waited for";
    EXPECT_EQ(shown_at_the_wait[7].rfind("Device timeout in module KESTR74  at address ", 0), 0u)
        << ::testing::PrintToString(shown_at_the_wait);
}

TEST(ScrambleDialogue, EmptySentenceShowsNothingAndSavesAnEmptyLine) {
    ScrambleRun run("Y", "", "Y");
    EXPECT_EQ(run.run(), 0);
    expect_screen(run.before_step(run.save_step), {{5, "Save to Disk Y/N?"}});
    EXPECT_EQ(run.paper(), "\r\n\r\n\r\n\r\n");
    EXPECT_EQ(read_file(run.dir.path / "MSG.TXT"), "\r\n");
}

TEST(ScrambleDialogue, LongestSentenceWrapsOverFourRows) {
    const std::string sentence(255, 'K');
    ScrambleRun run("N", sentence, "Y");
    EXPECT_EQ(run.run(), 0);
    const std::string text = scrambled(sentence);
    ASSERT_EQ(text.size(), 256u);
    expect_screen(run.before_step(run.save_step), {{1, text.substr(0, 80)},
                                                   {2, text.substr(80, 80)},
                                                   {3, text.substr(160, 80)},
                                                   {4, text.substr(240)},
                                                   {8, "Save to Disk Y/N?"}});
}

TEST(ScrambleDialogue, SentenceIsOneTextItem) {
    struct Case {
        const char* typed;
        const char* sentence;
    };
    for (const Case& c : {Case{"  HELLO  ", "HELLO"}, Case{"\"A, B\"", "A, B"},
                          Case{"\"  HELLO  \"", "  HELLO  "}}) {
        ScrambleRun run("N", c.typed, "Y");
        EXPECT_EQ(run.run(), 0);
        EXPECT_EQ(read_file(run.dir.path / "MSG.TXT"), scrambled(c.sentence) + "\r\n") << c.typed;
    }
    // A comma outside quotes is refused and the sentence asked for again.
    DialogueRun run;
    run.pass_gate();
    run.step("1<enter>");
    run.step("N<enter>");
    run.step("A,B<enter>");
    run.step("AB<enter>");
    run.step("Y<enter>");
    run.step("M<enter>");
    run.step("3<enter>");
    EXPECT_EQ(run.run(), 0);
    std::vector<std::string> rows = testing::screen_rows_text(run.before_step(5));
    EXPECT_EQ(rows[8], "? A,B");
    EXPECT_EQ(rows[10], "Redo from start");
    EXPECT_EQ(read_file(run.dir.path / "M"), scrambled("AB") + "\r\n");
}

TEST(ScrambleDialogue, TwoPassesGiveTheSameTextAndSavingReplacesTheFile) {
    DialogueRun run;
    testing::write_file(run.dir.path / "SAME.TXT", std::string(500, 'x'));
    run.pass_gate();
    for (int pass = 0; pass < 2; ++pass) {
        run.step("1<enter>");
        run.step("N<enter>");
        run.step("ATTACK AT DAWN<enter>");
        run.step("Y<enter>");
        run.step(pass == 0 ? "same.txt<enter>" : "OTHER<enter>");
    }
    run.step("3<enter>");
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(read_file(run.dir.path / "SAME.TXT"), scrambled("ATTACK AT DAWN") + "\r\n");
    EXPECT_EQ(read_file(run.dir.path / "OTHER"), read_file(run.dir.path / "SAME.TXT"));
    // After a saved pass the menu pauses on an empty screen.
    expect_screen(run.before_step(7) /* the second menu */,
                  {{1, testing::trimmed(menu_line)}, {2, "?"}});
}

TEST(ScrambleDialogue, CodeAbove255EndsWithTheScreenAndPaperAsFarAsTheyGot) {
    DialogueRun run;
    run.pass_gate();
    run.step("1<enter>");
    run.step("Y<enter>");
    run.step("<255><enter>");  // the pad is shown and printed, then the 255 fails
    run.step("Q");
    EXPECT_EQ(run.run(), 0);
    std::vector<std::string> rows = testing::screen_rows_text(run.screen());
    const std::string first = scrambled("*").substr(0, 1);
    EXPECT_EQ(rows[0], first);
    EXPECT_EQ(rows[1].substr(0, 21), "Illegal function call");
    EXPECT_EQ(rows[3], "Hit any key to return to system");
    EXPECT_EQ(run.paper(), first);
}

TEST(ScrambleDialogue, MissingPrinterEndsBeforeTheFirstCharacterIsShown) {
    DialogueRun run;
    run.program->printers.targets[0] = "";
    run.pass_gate();
    run.step("1<enter>");
    run.step("Y<enter>");
    run.step("HELLO<enter>");
    run.step("Q");
    EXPECT_EQ(run.run(), 0);
    expect_screen(run.screen(), {{2, "Device unavailable in module KESTR74  at address " +
                                         testing::screen_rows_text(run.screen())[1].substr(49)},
                                 {4, "Hit any key to return to system"}});
}

TEST(ScrambleDialogue, CtrlCAtTheSaveQuestionEndsWithThePaperComplete) {
    DialogueRun run;
    run.pass_gate();
    run.step("1<enter>");
    run.step("Y<enter>");
    run.step("HELLO<enter>");
    run.step("<c-c>");
    run.step("Q");
    EXPECT_EQ(run.run(), 0);
    const std::string text = scrambled("HELLO");
    expect_screen(
        run.screen(),
        {{1, text}, {5, "Save to Disk Y/N? *Break*"}, {6, "Hit any key to return to system"}});
    // The ending closed the printer: the paper holds the whole copy.
    EXPECT_EQ(run.paper(), paper_for(text));
    EXPECT_FALSE(std::filesystem::exists(run.dir.path / "MSG.TXT"));
}

TEST(ScrambleDialogue, FileNameThatCannotBeCreatedEndsWithTheTextStillShown) {
    ScrambleRun run("N", "HELLO", "Y", "NOSUCH/DIR.TXT");
    run.step("Q");
    EXPECT_EQ(run.run(), 0);
    std::vector<std::string> rows = testing::screen_rows_text(run.screen());
    EXPECT_EQ(rows[0], scrambled("HELLO"));
    EXPECT_EQ(rows[7].substr(0, 14), "Path not found");
}

}  // namespace
}  // namespace kestrune
