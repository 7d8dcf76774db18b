// What the real program sets in the terminal at start and gives back at
// every ending: the keypad in transmit mode, the cursor in a colour that
// shows on black, the cursor's shape asked for and given back as the
// terminal had it, and the rows from the shell's line down erased in the
// terminal's default colours. The session's terminal (libvterm) answers the
// question about the shape as a terminal does (it does not say its cursor's
// colour); it starts with a steady underline cursor, which no ending of the
// program would give by chance.
#include <signal.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "e2e/kestrune_fixture.h"
#include "tests/support/escaped.h"

namespace kestrune::e2e {
namespace {

using kestrune::testing::escaped;

constexpr const char* steady_underline = "\x1b[4 q";
// xterm-256color's smkx and rmkx.
constexpr const char* keypad_transmit = "\x1b[?1h\x1b=";
constexpr const char* keypad_local = "\x1b[?1l\x1b>";
constexpr const char* cursor_colour = "\x1b]12;rgb:aa/aa/aa\a";
constexpr const char* cursor_colour_back = "\x1b]112\a";
constexpr const char* questions = "\x1b]12;?\a\x1bP$q q\x1b\\\x1b[c";

SessionOptions options_for_hand_back() {
    SessionOptions options = kestrune_options();
    options.term = "xterm-256color";
    options.terminal_before = steady_underline;
    return options;
}

// The start: the modes set and the question asked before the title.
void expect_start(PtySession& s) {
    const std::string& out = s.raw_output();
    const std::size_t title = out.find("THE KESTRUNE");
    ASSERT_NE(title, std::string::npos);
    const std::string before_title = out.substr(0, title);
    // Asked before the colour is set: the answer names the terminal's own.
    EXPECT_NE(before_title.find(std::string(questions) + keypad_transmit + cursor_colour),
              std::string::npos)
        << escaped(before_title);
}

// The end: the shape reported at start, the terminal's cursor colour and
// keypad back; the cursor shown below the content with every row from its
// line down in the terminal's default colours.
void expect_hand_back(PtySession& s) {
    const std::string& out = s.raw_output();
    const std::string modes_back =
        std::string(steady_underline) + cursor_colour_back + keypad_local;
    EXPECT_TRUE(out.ends_with(modes_back)) << escaped(out.substr(out.size() - 80));
    const Cursor cursor = s.cursor();
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.shape, CursorShape::underline);
    EXPECT_FALSE(cursor.blinking);
    for (int row = cursor.row; row <= s.rows(); ++row) {
        for (int column = 1; column <= s.columns(); ++column) {
            const Cell cell = s.cell(row, column);
            ASSERT_EQ(cell.text, " ") << "row " << row << " column " << column << "\n"
                                      << s.screen_dump();
            ASSERT_TRUE(cell.background.is_default && cell.foreground.is_default)
                << "row " << row << " column " << column << "\n"
                << s.screen_dump();
        }
    }
    // The rows above keep the program's content.
    EXPECT_GT(cursor.row, 1);
}

struct Ending {
    const char* name;
    std::function<void(PtySession&)> reach;  // from the start to the ending
    int signal;                              // 0: the program exits
};

TEST(KestruneHandBack, ModesSetAtStartAndGivenBackAtEveryEnding) {
    const Ending endings[] = {
        {"the exit notice",
         [](PtySession& s) {
             ASSERT_NO_FATAL_FAILURE(reach_menu(s, ""));
             ASSERT_TRUE(wait_for_prompt(s, 2, "? ")) << s.screen_dump();
             s.send("3\r");
         },
         0},
        {"SIGTERM at the title",
         [](PtySession& s) {
             ASSERT_TRUE(s.wait_for_text_at(9, 23, title_text)) << s.screen_dump();
             ASSERT_TRUE(s.send_signal(SIGTERM));
         },
         0},
        {"SIGQUIT at the menu (the crash hand-back)",
         [](PtySession& s) {
             ASSERT_NO_FATAL_FAILURE(reach_menu(s, ""));
             ASSERT_TRUE(wait_for_prompt(s, 2, "? ")) << s.screen_dump();
             ASSERT_TRUE(s.send_signal(SIGQUIT));
         },
         SIGQUIT},
        {"SIGSEGV in the typed sentence (the crash hand-back)",
         [](PtySession& s) {
             ASSERT_NO_FATAL_FAILURE(reach_menu(s, "1\r"));
             ASSERT_TRUE(wait_for_prompt(s, 3, "WANT A PRINTOUT Y/N ? ")) << s.screen_dump();
             s.send("N\r");
             ASSERT_TRUE(wait_for_prompt(s, 9, "? ")) << s.screen_dump();
             s.press(TerminalKey::insert);  // the cursor's shape changed
             s.send("HI");
             ASSERT_TRUE(s.wait_for_text(9, "? HI")) << s.screen_dump();
             ASSERT_TRUE(s.send_signal(SIGSEGV));
         },
         SIGSEGV},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        PtySession s(options_for_hand_back());
        ASSERT_NO_FATAL_FAILURE(ending.reach(s));
        std::optional<ExitStatus> status = s.wait_for_exit();
        ASSERT_TRUE(status) << s.screen_dump();
        if (ending.signal == 0) {
            EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
        } else {
            EXPECT_EQ(status->signal, ending.signal) << describe(*status);
        }
        ASSERT_NO_FATAL_FAILURE(expect_start(s));
        ASSERT_NO_FATAL_FAILURE(expect_hand_back(s));
    }
}

// Keys typed ahead of the start, before the terminal's answers, are kept:
// all seven of the access word. (An Enter typed before the start would be a
// line feed: the terminal is not raw yet.)
TEST(KestruneHandBack, KeysTypedAheadOfTheAnswersAreKept) {
    PtySession s(options_for_hand_back());
    s.send(std::string(access_word));
    ASSERT_TRUE(s.wait_for_text(1, menu_text, 2 * step_timeout)) << s.screen_dump();
    ASSERT_TRUE(wait_for_prompt(s, 2, "? ")) << s.screen_dump();
    s.send("3\r");
    std::optional<ExitStatus> status = s.wait_for_exit(step_timeout);
    ASSERT_TRUE(status) << s.screen_dump();
    ASSERT_NO_FATAL_FAILURE(expect_hand_back(s));
}

// A terminal that never answers costs the start a short wait and nothing
// else; the shape it cannot tell is left to the terminal's own setting.
TEST(KestruneHandBack, ATerminalThatNeverAnswers) {
    SessionOptions options = options_for_hand_back();
    options.terminal_answers = false;
    PtySession s(options);
    ASSERT_TRUE(s.wait_for_text_at(9, 23, title_text)) << s.screen_dump();
    ASSERT_TRUE(s.send_signal(SIGTERM));
    std::optional<ExitStatus> status = s.wait_for_exit();
    ASSERT_TRUE(status) << s.screen_dump();
    ASSERT_NO_FATAL_FAILURE(expect_start(s));
    const std::string& out = s.raw_output();
    EXPECT_TRUE(out.ends_with(std::string("\x1b[0 q") + cursor_colour_back + keypad_local))
        << escaped(out.substr(out.size() - 60));
}

}  // namespace
}  // namespace kestrune::e2e
