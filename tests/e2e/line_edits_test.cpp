// Edits in the middle of a line over two rows, in the real program: on a
// terminal 80 columns wide the rows are shifted by the terminal's own insert
// and delete of characters; on a wider one, on one that reports no width,
// and where the terminfo entry of TERM lists neither, the characters that
// move are drawn again. Either way the rows show the line as edited and
// nothing lands beyond column 80.
#include <signal.h>
#include <sys/ioctl.h>

#include <string>

#include <gtest/gtest.h>

#include "e2e/kestrune_fixture.h"

namespace kestrune::e2e {
namespace {

constexpr int entry_row = 9;  // the sentence's "? " after the question

// The rows the line takes from column 3 of the entry row, as read back.
::testing::AssertionResult shows_line(PtySession& s, const std::string& line) {
    std::string first = "? " + line.substr(0, 78);
    std::string second = line.substr(78);
    while (first.ends_with(' ')) first.pop_back();
    while (second.ends_with(' ')) second.pop_back();
    const bool shown = s.wait_until(
        [&] { return s.row_text(entry_row) == first && s.row_text(entry_row + 1) == second; });
    if (shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "rows " << entry_row << " and " << entry_row + 1 << " should be \"" << first
           << "\" and \"" << second << "\"\n"
           << s.screen_dump();
}

bool shifted(const std::string& bytes) {
    return bytes.find("\x1b[@") != std::string::npos || bytes.find("\x1b[P") != std::string::npos;
}

TEST(KestruneLineEdits, MiddleOfALineOverTwoRows) {
    struct Case {
        const char* name;
        std::string term;
        int columns;
        bool shifts;
        bool no_width = false;  // the pty reports a size of 0x0, as a serial line
    };
    const Case cases[] = {
        {"80 columns", "xterm-256color", 80, true},
        {"100 columns: no shift past column 80", "xterm-256color", 100, false},
        {"no width reported: it may be any width", "xterm-256color", 80, false, true},
        {"a VT100 has no ICH or DCH", "vt100", 80, false},
        {"nor have its relatives, whatever their names", "dec-vt100", 80, false},
        {"a VT520 has them", "vt520", 80, true},
        {"PuTTY deletes, and inserts in its insert mode", "putty", 80, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionOptions options = kestrune_options();
        options.term = c.term;
        options.columns = c.columns;
        PtySession s(options);
        ASSERT_NO_FATAL_FAILURE(reach_menu(s, "1\r"));
        ASSERT_TRUE(wait_for_prompt(s, 3, "WANT A PRINTOUT Y/N ? ")) << s.screen_dump();
        s.send("N\r");
        ASSERT_TRUE(wait_for_prompt(s, entry_row, "? ")) << s.screen_dump();
        if (c.no_width) {
            // The program hears of it by SIGWINCH, reads the size again and
            // draws the whole screen anew.
            const std::size_t before_resize = s.raw_output().size();
            const winsize none{};
            ASSERT_EQ(ioctl(s.master_fd(), TIOCSWINSZ, &none), 0);
            ASSERT_TRUE(s.wait_until([&] {
                return s.raw_output().find("\x1b[2J", before_resize) != std::string::npos;
            })) << s.raw_output_escaped();
            ASSERT_TRUE(wait_for_prompt(s, entry_row, "? ")) << s.screen_dump();
        }

        std::string line;
        while (line.size() < 99) line += "MEET AT THE OLD MILL ";
        line.resize(99);
        s.send(line);
        ASSERT_TRUE(shows_line(s, line));
        const std::size_t before_edits = s.raw_output().size();
        s.press(TerminalKey::home);
        for (int i = 0; i < 40; ++i) s.press(TerminalKey::right);
        s.press(TerminalKey::insert);
        s.send("XY");
        line = line.substr(0, 40) + "XY" + line.substr(40);
        ASSERT_TRUE(shows_line(s, line));
        s.press(TerminalKey::del);
        s.press(TerminalKey::del);
        line.erase(42, 2);
        ASSERT_TRUE(shows_line(s, line));
        s.send("\x7f");  // Backspace
        line.erase(41, 1);
        ASSERT_TRUE(shows_line(s, line));
        EXPECT_EQ(shifted(s.raw_output().substr(before_edits)), c.shifts) << s.raw_output_escaped();
        for (int row = 1; row <= 25 && c.columns > 80; ++row) {
            std::string beyond = s.text_at(row, 81, c.columns - 80);
            beyond.erase(beyond.find_last_not_of(' ') + 1);
            EXPECT_EQ(beyond, "") << "row " << row << "\n" << s.screen_dump();
        }
        ASSERT_TRUE(s.send_signal(SIGTERM));
        EXPECT_TRUE(s.wait_for_exit());
    }
}

}  // namespace
}  // namespace kestrune::e2e
