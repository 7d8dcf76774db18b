// One scripted session in each of the terminals that people run kestrune
// in: straight on an xterm-like terminal and on the Linux console, inside
// tmux and inside GNU screen. The session goes from the title through the
// gate, scrambles a sentence typed with the line-editing keys and saves it,
// unscrambles the file and leaves through the exit notice. At every step the
// screen is read back and compared with the expected cells: through
// libvterm for the plain terminals; through tmux's capture-pane and GNU
// screen's hardcopy, and what each of them draws on the xterm outside, for
// the two multiplexers. The keys are sent the way each terminal sends them.
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cipher/key_cursor.h"
#include "cipher/transforms.h"
#include "console/text/glyphs.h"
#include "dialogue/detail/exit_notice.h"
#include "dialogue/detail/start_up.h"
#include "e2e/kestrune_fixture.h"
#include "e2e/terminal_views.h"

namespace kestrune::e2e {
namespace {

namespace fs = std::filesystem;

// ---- What the screen should show --------------------------------------------

Screen blank_screen() {
    return Screen(screen_rows_count, "");
}

// A screen with these rows (1-based) set and every other row blank.
Screen screen_with(std::initializer_list<std::pair<int, std::string>> rows) {
    Screen screen = blank_screen();
    for (const auto& [row, text] : rows) screen[row - 1] = text;
    return screen;
}

// The scrambled form of a sentence as the program shows it: one glyph of
// code page 437 per character code.
struct Scrambled {
    std::string bytes;
    std::string shown;
};

Scrambled scrambled(std::string_view sentence) {
    KeyCursor keys;
    Scrambled result;
    result.bytes = scramble_text(keys, sentence, [](std::uint8_t) {});
    for (char c : result.bytes)
        append_utf8(result.shown, cp437_to_unicode(static_cast<std::uint8_t>(c)));
    while (result.shown.ends_with(' ')) result.shown.pop_back();
    return result;
}

Screen exit_screen() {
    Screen screen = screen_with({{1, menu_text}, {2, "? 3"}});
    for (std::size_t i = 0; i < exit_notice.size(); ++i) {
        std::string line(exit_notice[i]);
        while (line.ends_with(' ')) line.pop_back();
        screen[2 + i] = line;
    }
    return screen;
}

// ---- The session ---------------------------------------------------------------

constexpr int sentence_row = 9;

// The screen waited for; a failure shows every reading of it.
::testing::AssertionResult shows(TerminalView& t, const Screen& expected) {
    if (t.wait_for_screen(expected, step_timeout)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << t.report(expected);
}

::testing::AssertionResult shows_row(TerminalView& t, int row, std::string_view text) {
    if (t.wait_for_row(row, text, step_timeout)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << row << " should be \"" << text << "\"\n"
                                         << t.report(std::nullopt);
}

void run_scripted_session(TerminalView& t, const fs::path& drive) {
    SCOPED_TRACE(t.name());
    ASSERT_TRUE(shows(t, screen_with({{9, std::string(22, ' ') + program_title},
                                      {11, std::string(32, ' ') + title_notice}})));
    // The first letter of the word ends the title's pause, the second the
    // face's; all seven make the entry.
    t.type(access_word.substr(0, 1));
    ASSERT_TRUE(shows(t, screen_with({{12, std::string(39, ' ') + smiling_face}})));
    t.type(access_word.substr(1));
    ASSERT_TRUE(shows(t, screen_with({{1, "ENTER PASSWORD"}})));
    let_pause_begin();
    t.type("1\r");
    const std::string printout = "WANT A PRINTOUT Y/N ?";
    ASSERT_TRUE(shows(t, screen_with({{1, menu_text}, {2, "? 1"}, {3, printout}})));
    t.type("N\r");
    ASSERT_TRUE(shows(t, screen_with({{1, menu_text},
                                      {2, "? 1"},
                                      {3, printout + " N"},
                                      {4, "ENTER SENTANCE (IN UPPERCASE)"},
                                      {sentence_row, "?"}})));

    // A line over two rows edited in its middle: where the terminal takes
    // it, each row is shifted and the cells that cross the first row's end
    // are drawn; the rows must come out as typed.
    std::string line;
    while (line.size() < 99) line += "MEET AT THE OLD MILL ";
    line.resize(99);
    t.type(line);
    t.press(TerminalKey::home);
    for (int i = 0; i < 40; ++i) t.press(TerminalKey::right);
    t.press(TerminalKey::insert);
    t.type("XY");
    line = line.substr(0, 40) + "XY" + line.substr(40);
    // The rows read back end at their last glyph.
    auto trimmed = [](std::string text) {
        while (text.ends_with(' ')) text.pop_back();
        return text;
    };
    auto shows_line = [&](const std::string& text) {
        ::testing::AssertionResult first =
            shows_row(t, sentence_row, trimmed("? " + text.substr(0, 78)));
        return first ? shows_row(t, sentence_row + 1, trimmed(text.substr(78))) : first;
    };
    ASSERT_TRUE(shows_line(line));
    t.press(TerminalKey::del);
    t.press(TerminalKey::del);
    line.erase(42, 2);
    ASSERT_TRUE(shows_line(line));
    t.type("\x7f");  // Backspace
    line.erase(41, 1);
    ASSERT_TRUE(shows_line(line));
    t.type("\x15");  // Ctrl-U erases the line
    const Screen question = screen_with({{1, menu_text},
                                         {2, "? 1"},
                                         {3, printout + " N"},
                                         {4, "ENTER SENTANCE (IN UPPERCASE)"},
                                         {sentence_row, "?"}});
    ASSERT_TRUE(shows(t, question));

    // A Tab typed in insert mode at index 144 of a line of 200, on the
    // line's second row in column 67: its 8 spaces come in where only 14
    // cells lie to the row's end, so fewer cells move than come in (tmux
    // 3.3a blanks only the moved ones), and the third row shifts too.
    auto shows_three_rows = [&](const std::string& text) {
        ::testing::AssertionResult shown =
            shows_row(t, sentence_row, trimmed("? " + text.substr(0, 78)));
        if (shown) shown = shows_row(t, sentence_row + 1, trimmed(text.substr(78, 80)));
        return shown ? shows_row(t, sentence_row + 2, trimmed(text.substr(158))) : shown;
    };
    line.clear();
    while (line.size() < 200) line += "MEET AT THE OLD MILL ";
    line.resize(200);
    t.type(line);
    // Shown before the Tab, so that the Tab's frame shifts what is shown.
    ASSERT_TRUE(shows_three_rows(line));
    for (int i = 200; i > 144; --i) t.press(TerminalKey::left);
    t.press(TerminalKey::insert);
    t.type("\t");
    line.insert(144, 8, ' ');
    ASSERT_TRUE(shows_three_rows(line));
    t.type("\x15");
    ASSERT_TRUE(shows(t, question));

    // Each editing key changes the line in a way that shows whether it
    // arrived as itself: a sequence taken apart would type its bytes or
    // erase the line (Esc).
    t.type("DWN PATROLX");
    t.press(TerminalKey::left);
    t.press(TerminalKey::del);
    ASSERT_TRUE(shows_row(t, sentence_row, "? DWN PATROL"));
    t.press(TerminalKey::home);
    t.press(TerminalKey::right);
    t.press(TerminalKey::insert);
    t.type("A");
    ASSERT_TRUE(shows_row(t, sentence_row, "? DAWN PATROL"));
    t.press(TerminalKey::up);  // up and down only beep
    t.press(TerminalKey::down);
    t.press(TerminalKey::end);
    t.type("!");
    ASSERT_TRUE(shows_row(t, sentence_row, "? DAWN PATROL!"));
    t.press(TerminalKey::enter);

    const Scrambled message = scrambled("DAWN PATROL!");
    ASSERT_TRUE(shows(t, screen_with({{1, message.shown}, {5, "Save to Disk Y/N?"}})));
    t.type("Y\r");
    ASSERT_TRUE(shows(
        t, screen_with({{1, message.shown}, {5, "Save to Disk Y/N? Y"}, {7, "Enter Filename?"}})));
    t.type("patrol.msg\r");
    ASSERT_TRUE(shows(t, blank_screen()));
    EXPECT_EQ(read_whole_file(drive / "PATROL.MSG"), message.bytes + "\r\n");

    t.type("2\r");
    const std::string review = " REVIEW AND UNSCRAMBLE FILE ON DISK Y/N?";
    ASSERT_TRUE(shows(t, screen_with({{1, menu_text}, {2, "? 2"}, {3, review}})));
    t.type("Y\r");
    ASSERT_TRUE(shows(
        t,
        screen_with({{1, menu_text}, {2, "? 2"}, {3, review + " Y"}, {4, "ENTER NAME OF FILE?"}})));
    t.type("PATROL.MSG\r");
    ASSERT_TRUE(shows(t, screen_with({{7, " DAWN PATROL!"}})));

    // The 3 ends the reading pause and the Enter the menu's; both are typed
    // at the menu.
    t.type("3");
    ASSERT_TRUE(shows(t, blank_screen()));
    t.type("\r");
    ASSERT_TRUE(t.wait_for_exit(step_timeout)) << t.report(exit_screen());
    ASSERT_TRUE(shows(t, exit_screen()));
    EXPECT_EQ(t.exit_status(), 0);
    // The terminal handed back: the cursor shown below the notice, where the
    // shell's prompt comes.
    std::optional<Cursor> cursor = t.cursor();
    ASSERT_TRUE(cursor);
    EXPECT_TRUE(cursor->visible);
    EXPECT_EQ(cursor->row, 20);
    EXPECT_EQ(cursor->column, 1);
}

// Sets the umask of the test process for as long as it lives.
class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t saved_;
};

// A private installation whose drive C: is a directory of its own, made and
// used under umask 002, as on systems that give each user a group of their
// own: the installation must still come out as one that kestrune trusts
// (kestrune refuses settings that group or others may write), and the drive,
// which its group may write, is the user's to choose.
struct SessionFiles {
    ScopedUmask shared_group_umask{002};
    Installation installation;
    fs::path drive = installation.root() / "drive";
    SessionFiles() {
        fs::create_directories(drive);
        installation.write_settings({"drive_C = " + drive.string()});
    }
};

TEST(Terminals, XtermLikeTerminal) {
    SessionFiles files;
    std::unique_ptr<TerminalView> t =
        plain_terminal(files.installation.program(), "xterm-256color", KeyEncoding::as_xterm);
    run_scripted_session(*t, files.drive);
}

TEST(Terminals, LinuxConsole) {
    SessionFiles files;
    std::unique_ptr<TerminalView> t =
        plain_terminal(files.installation.program(), "linux", KeyEncoding::as_linux_console);
    run_scripted_session(*t, files.drive);
}

TEST(Terminals, InsideTmux) {
    if (std::string(TMUX_PROGRAM).empty()) GTEST_SKIP() << "tmux is not installed";
    SessionFiles files;
    std::unique_ptr<TerminalView> t = tmux_terminal(TMUX_PROGRAM, files.installation.program());
    run_scripted_session(*t, files.drive);
}

TEST(Terminals, InsideGnuScreen) {
    if (std::string(SCREEN_PROGRAM).empty()) GTEST_SKIP() << "GNU screen is not installed";
    SessionFiles files;
    std::unique_ptr<TerminalView> t =
        gnu_screen_terminal(SCREEN_PROGRAM, files.installation.program());
    run_scripted_session(*t, files.drive);
}

}  // namespace
}  // namespace kestrune::e2e
