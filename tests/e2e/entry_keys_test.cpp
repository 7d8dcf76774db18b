// The keys as the terminal's terminfo entry spells them, in the real program:
// an entry in the manner of PuTTY's names Ctrl-Left and Ctrl-Right as CSI D
// and CSI C (its plain arrows come as SS3 once the keypad is in transmit
// mode), and Ctrl-Up as CSI A; an entry that names no keys leaves those
// bytes to the built-in tables, where they are Left, Right and Up.
#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "e2e/kestrune_fixture.h"
#include "support/terminfo_entries.h"

namespace kestrune::e2e {
namespace {

constexpr int entry_row = 9;  // the sentence's "? " after the question

TEST(KestruneEntryKeys, CsiArrowsAreWhatTheEntryNamesThem) {
    struct Case {
        const char* name;
        const char* term;
        bool keypad_transmit;  // whether the entry has a smkx for the program to send
        // After "ONE TWO THREE": CSI D, X, SS3 D, Y, CSI C, CSI A, "!".
        std::string line;
        int bells;
    };
    const Case cases[] = {
        // Ctrl-Left to THREE, X over its T, Left, Y over the X, Ctrl-Right
        // to the end, Ctrl-Up does nothing.
        {"the entry names the Ctrl-arrows", "kt-putty-keys", true, "ONE TWO YHREE!", 0},
        // Left, X over the last E, Left, Y over the X, Right at the end
        // appends a space, Up beeps.
        {"an entry without keys", "kt-addressable", false, "ONE TWO THREY !", 1},
    };
    const testing::TestTerminfo entries;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionOptions options = kestrune_options();
        options.term = c.term;
        options.environment = {"TERMINFO=" + entries.directory().string()};
        PtySession s(options);
        ASSERT_NO_FATAL_FAILURE(reach_menu(s, "1\r"));
        ASSERT_TRUE(wait_for_prompt(s, 3, "WANT A PRINTOUT Y/N ? ")) << s.screen_dump();
        s.send("N\r");
        ASSERT_TRUE(wait_for_prompt(s, entry_row, "? ")) << s.screen_dump();
        EXPECT_EQ(s.raw_output().find("\x1b[?1h\x1b=") != std::string::npos, c.keypad_transmit);

        s.send("ONE TWO THREE");
        ASSERT_TRUE(s.wait_for_text(entry_row, "? ONE TWO THREE")) << s.screen_dump();
        s.send("\x1b[DX\x1bODY\x1b[C\x1b[A!");
        ASSERT_TRUE(s.wait_for_text(entry_row, "? " + c.line)) << s.screen_dump();
        EXPECT_EQ(s.row_text(entry_row), "? " + c.line);
        EXPECT_EQ(s.bells(), c.bells);
        ASSERT_TRUE(s.send_signal(SIGTERM));
        EXPECT_TRUE(s.wait_for_exit());
    }
}

}  // namespace
}  // namespace kestrune::e2e
