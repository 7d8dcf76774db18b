// The unscramble dialogue: from a message file or the keyboard, the plain
// text at row 7, column 2 for the reading pause, then back to the menu.
#include <gtest/gtest.h>

#include "cipher/transforms.h"
#include "dialogue/detail/menu.h"
#include "dialogue/detail/unscramble_dialogue.h"
#include "tests/dialogue/dialogue_fixture.h"

namespace kestrune {
namespace {

using testing::DialogueRun;
using testing::expect_screen;
using testing::step_ms;
using testing::ticks_between;

UnscrambledText plain(std::string_view message) {
    KeyCursor cursor;
    return unscramble_text(cursor, message);
}

std::string scrambled(std::string_view sentence) {
    KeyCursor cursor;
    return scramble_text(cursor, sentence, [](std::uint8_t) {});
}

// A message of n characters that unscrambles without fault: letters.
std::string message_of(std::size_t n) {
    std::string message;
    for (std::size_t i = 0; i < n; ++i) message += static_cast<char>('A' + i % 26);
    return message;
}

// Menu choice 2, the file way with MSG.TXT holding the message; the reading
// pause is the wait that starts after the name has been typed.
struct FileRun : DialogueRun {
    explicit FileRun(std::string_view message, std::string_view answer = "Y") {
        testing::write_file(dir.path / "MSG.TXT", std::string(message) + "\r\n");
        pass_gate();
        step("2<enter>");
        step(std::string(answer) + "<enter>");
        step("msg.txt<enter>");
        step("3<enter>");
    }
    // The screen during the reading pause.
    const ScreenState& pause_screen() const { return sim.screen_at(4 * step_ms + 1); }
    // The reading pause: the timed wait that began when the name was typed.
    std::int64_t pause_ticks() const {
        for (const auto& wait : sim.timed_waits) {
            if (wait.from_us == 4 * step_ms * 1000)
                return ticks_between(wait.from_us, wait.until_us);
        }
        return -1;
    }
};

TEST(UnscrambleDialogue, PlainTextFromAFileStandsAtRowSevenColumnTwo) {
    const std::string message = scrambled("ATTACK AT DAWN");
    FileRun run(message);
    EXPECT_EQ(run.run(), 0);
    expect_screen(run.pause_screen(), {{7, " ATTACK AT DAWN"}});
    EXPECT_EQ(run.pause_ticks(), 36);  // 14 characters: 2 seconds
    // Back at the menu on an empty screen.
    expect_screen(run.before_step(5), {{1, testing::trimmed(menu_line)}, {2, "?"}});
}

TEST(UnscrambleDialogue, PlainTextIsPlacedByTheFitRuleOfEachPart) {
    for (std::size_t n : {0u, 1u, 79u, 80u, 158u, 159u, 255u}) {
        SCOPED_TRACE(std::to_string(n) + " characters");
        const std::string message = message_of(n);
        const UnscrambledText text = plain(message);
        FileRun run(message);
        EXPECT_EQ(run.run(), 0);
        const std::string whole = text.odd_part + text.even_part;
        std::vector<std::pair<int, std::string>> rows;
        if (n >= 1 && n <= 79) {
            rows = {{7, " " + whole}};
        } else if (n >= 80 && n <= 158) {
            rows = {{7, " " + text.odd_part}, {8, text.even_part}};
        } else if (n >= 159) {
            // The odd part starts at row 8, column 1 and wraps on; the even
            // part follows by the same rule.
            ScreenState expected;
            locate(expected, 8, 1);
            print_text(expected, text.odd_part);
            print_line(expected, text.even_part);
            for (int row = 8; row <= 24; ++row) {
                std::string line = row_text(expected, row);
                line.erase(line.find_last_not_of(' ') + 1);
                if (!line.empty()) rows.push_back({row, line});
            }
        }
        expect_screen(run.pause_screen(), rows);
    }
}

TEST(UnscrambleDialogue, ReadingPauseGrowsWithTheMessage) {
    struct Case {
        std::size_t length;
        int seconds;
        std::int64_t ticks;  // of the pause in seconds: 18 s + (s + 2) \ 5
    };
    for (const Case& c : {Case{0, 1, 18}, Case{9, 1, 18}, Case{10, 2, 36}, Case{19, 2, 36},
                          Case{20, 3, 55}, Case{255, 26, 473}, Case{296, 30, 546}}) {
        EXPECT_EQ(reading_pause(message_of(c.length)), c.seconds) << c.length << " characters";
        FileRun run(message_of(c.length));
        EXPECT_EQ(run.run(), 0);
        EXPECT_EQ(run.pause_ticks(), c.ticks) << c.length << " characters";
    }
}

TEST(UnscrambleDialogue, KeyboardWayKeepsHeadingAndTypedMessage) {
    const std::string message = "KQZPMW";  // letters only, typeable as they are
    const UnscrambledText text = plain(message);
    DialogueRun run;
    run.pass_gate();
    run.step("2<enter>");
    run.step("N<enter>");
    run.step(message + "<enter>");
    run.step("3<enter>");
    EXPECT_EQ(run.run(), 0);
    expect_screen(run.sim.screen_at(4 * step_ms + 1),
                  {{1, testing::trimmed(menu_line)},
                   {2, "? 2"},
                   {3, " REVIEW AND UNSCRAMBLE FILE ON DISK Y/N? N"},
                   {4, "ENTER SCRAMBLED MESSAGE IN UPPERCASE"},
                   {7, " " + text.odd_part + text.even_part},
                   {9, "? " + message}});
}

TEST(UnscrambleDialogue, OnlyNChoosesTheKeyboard) {
    for (const char* yes : {"Y", "YES", "NO", "no", ""}) {
        FileRun run(scrambled("AB"), yes);
        EXPECT_EQ(run.run(), 0);
        expect_screen(run.pause_screen(), {{7, " AB"}});
    }
    for (const char* no : {"N", "n"}) {
        DialogueRun run;
        run.pass_gate();
        run.step("2<enter>");
        run.step(std::string(no) + "<enter>");
        run.step("<enter>");  // an empty message
        run.step("3<enter>");
        EXPECT_EQ(run.run(), 0);
        const ScreenState& screen = run.sim.screen_at(4 * step_ms + 1);
        EXPECT_EQ(testing::screen_rows_text(screen)[3], "ENTER SCRAMBLED MESSAGE IN UPPERCASE");
        EXPECT_EQ(testing::screen_rows_text(screen)[6], "");
        for (const auto& wait : run.sim.timed_waits) {
            if (wait.from_us == 4 * step_ms * 1000) {
                EXPECT_EQ(ticks_between(wait.from_us, wait.until_us), 18);
            }
        }
    }
}

TEST(UnscrambleDialogue, FileWayTakesTheWholeLineUnchanged) {
    // Commas, quotes and spaces around survive the file way.
    const std::string sentence = " \"A, B\" ";
    FileRun run(scrambled(sentence));
    EXPECT_EQ(run.run(), 0);
    expect_screen(run.pause_screen(), {{7, "  \"A, B\""}});
}

TEST(UnscrambleDialogue, SavedSentenceReadsBackInTheSameRunWithItsPad) {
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
    run.step("2<enter>");
    run.step("Y<enter>");
    run.step("hello.txt<enter>");
    run.step("3<enter>");
    EXPECT_EQ(run.run(), 0);
    // Both readings show the sentence and the pad.
    expect_screen(run.sim.screen_at(9 * step_ms + 1), {{7, " HELLO*"}});
    expect_screen(run.sim.screen_at(12 * step_ms + 1), {{7, " HELLO*"}});
}

TEST(UnscrambleDialogue, FailuresEndBeforeAnyPlainTextIsShown) {
    struct Case {
        const char* name;
        std::string content;  // "" with missing: no file at all
        bool missing;
        const char* report;
        bool read;  // the file was read and the screen cleared before the fault
    };
    const Case cases[] = {
        {"missing", "", true, "File not found", false},
        {"too long", std::string(297, 'Z') + "\r\n", false, "Out of DATA", true},
        {"below its key", std::string(10, '\x01') + "\r\n", false, "Illegal function call", true},
        {"empty file", "", false, "Input past end of file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogueRun run;
        if (!c.missing) testing::write_file(run.dir.path / "MSG.TXT", c.content);
        run.pass_gate();
        run.step("2<enter>");
        run.step("Y<enter>");
        run.step("MSG.TXT<enter>");
        run.step("Q");
        EXPECT_EQ(run.run(), 0);
        std::vector<std::string> rows = testing::screen_rows_text(run.screen());
        // Nothing of the plain text: the report follows the name, or stands
        // alone on the screen cleared after reading.
        const int report_row = c.read ? 1 : 4;
        if (!c.read) {
            EXPECT_EQ(rows[3], "ENTER NAME OF FILE? MSG.TXT");
        }
        EXPECT_EQ(rows[report_row].substr(0, std::string(c.report).size()), c.report);
        EXPECT_EQ(rows[report_row + 2], "Hit any key to return to system");
    }
}

}  // namespace
}  // namespace kestrune
