// The harness proved against /bin/sh and ordinary commands, so that the
// end-to-end tests of the program can trust what it reports.
#include "e2e/pty_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::e2e {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Runs small shell scripts on a pseudo-terminal and checks what the harness says about screen,
// keys, redirected output, ending and terminal settings. A test builds options, mostly through
// shell(), and constructs a PtySession from them, so changes to the options must come before that.
// Where a script has to be caught half way, it blocks in `read` or `sleep` until the test has
// looked and sends a key or a signal. Otherwise run_to_exit() comes first, so that the assertions
// look at final output and settings. Rows and columns count from 1, with 25 rows of 80 columns
// unless the session is resized.
SessionOptions shell(std::string script) {
    SessionOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", std::move(script)};
    return options;
}

// Runs the script to its end and expects a clean exit.
void run_to_exit(PtySession& session) {
    // An empty result means that the program had not ended when the wait gave up, so it is checked
    // before it is dereferenced. A failed ASSERT leaves only this helper: the calling test goes on
    // with its own checks.
    std::optional<ExitStatus> status = session.wait_for_exit();
    ASSERT_TRUE(status) << session.screen_dump();
    ASSERT_TRUE(status->exited && status->code == 0) << describe(*status) << "\n"
                                                     << session.screen_dump();
}

// A fresh directory that lives as long as the object. Tests declare it before the session, so that
// the session is destroyed first and the program is gone when its directory is removed.
class TempDir {
  public:
    TempDir() {
        // The base path from googletest ends in a slash, so the name can be appended directly.
        // mkdtemp overwrites the six X in place, which is why it gets the string's own writable
        // buffer and why path_ is set only afterwards.
        std::string pattern = ::testing::TempDir() + "pty_session_XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error, so
// a missing file shows up as a mismatch with the expected text.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// ---- Screen ----------------------------------------------------------------

TEST(PtySessionScreen, TextLandsInTheCellsThatCursorPositioningNames) {
    // Positions are row;column: 3;5 puts A in column 5 with four blanks before it, and 25;80 puts
    // Z in the very last cell. The final move to 10;20 prints nothing and is what the cursor check
    // sees. The raw string leaves \033 for the shell's printf to decode.
    PtySession session(shell(R"(printf '\033[2J\033[3;5HABC\033[25;80HZ\033[10;20H')"));
    run_to_exit(session);

    EXPECT_EQ(session.row_text(3), "    ABC") << session.screen_dump();
    // Untrimmed, the row is the full 80 columns: 4 blanks, 3 letters and 73 blanks.
    EXPECT_EQ(session.row_text(3, Trim::keep), "    ABC" + std::string(73, ' '));
    EXPECT_EQ(session.text_at(3, 5, 3), "ABC");
    EXPECT_EQ(session.cell(3, 4).text, " ");
    EXPECT_EQ(session.cell(25, 80).text, "Z");
    // A scroll by one line would have lifted the Z from row 25 to row 24.
    EXPECT_EQ(session.row_text(24), "") << "writing the last cell must not scroll";
    Cursor cursor = session.cursor();
    EXPECT_EQ(cursor.row, 10);
    EXPECT_EQ(cursor.column, 20);

    std::vector<std::string> lines = session.screen_lines();
    // The vector counts from 0, so row 3 is lines[2] and row 25 is lines[24].
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[2], "    ABC");
    EXPECT_EQ(lines[24], std::string(79, ' ') + "Z");
    EXPECT_TRUE(session.screen_contains("ABC"));
    EXPECT_FALSE(session.screen_contains("ABCD"));
    EXPECT_THROW(session.cell(26, 1), std::out_of_range);
    EXPECT_THROW(session.cell(1, 81), std::out_of_range);
}

TEST(PtySessionScreen, ColoursReadBackAsPaletteIndexAndRgb) {
    // SGR 30-37 and 40-47 select palette entries 0-7, and 90-97 select 8-15: 37;40 is 7 on 0, and
    // 97 is 15. The 0 before C brings the defaults back. D is bold and red, and must stay entry 1
    // instead of turning into the bright entry 9.
    PtySession session(
        shell(R"(printf '\033[37;40mA\033[97;40mB\033[0mC\033[1;31;42mD\033[0;7mE\033[0m')"));
    run_to_exit(session);

    struct Case {
        int column;
        const char* text;
        int foreground;  // palette index; -1: the terminal's default
        int background;
        bool bold;
        bool reverse;
    };
    const Case cases[] = {
        {1, "A", 7, 0, false, false},   // light grey on black
        {2, "B", 15, 0, false, false},  // bright white on black
        {3, "C", -1, -1, false, false}, {4, "D", 1, 2, true, false}, {5, "E", -1, -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Cell cell = session.cell(1, c.column);
        EXPECT_EQ(cell.text, c.text);
        // A default colour has no palette index to compare, so the index is checked only where the
        // case names one. For E, reverse is reported as a flag of its own and both colours stay
        // default.
        EXPECT_EQ(cell.foreground.is_default, c.foreground < 0);
        EXPECT_EQ(cell.background.is_default, c.background < 0);
        if (c.foreground >= 0) {
            EXPECT_TRUE(cell.foreground.is_indexed);
            EXPECT_EQ(cell.foreground.index, c.foreground);
        }
        if (c.background >= 0) {
            EXPECT_TRUE(cell.background.is_indexed);
            EXPECT_EQ(cell.background.index, c.background);
        }
        EXPECT_EQ(cell.bold, c.bold);
        EXPECT_EQ(cell.reverse, c.reverse);
    }

    // The same colours as RGB: black is black, bright white is white, and
    // light grey lies strictly between them.
    Cell grey = session.cell(1, 1);
    Cell white = session.cell(1, 2);
    EXPECT_EQ(std::tie(grey.background.red, grey.background.green, grey.background.blue),
              std::make_tuple(0, 0, 0));
    EXPECT_EQ(std::tie(white.foreground.red, white.foreground.green, white.foreground.blue),
              std::make_tuple(255, 255, 255));
    EXPECT_GT(grey.foreground.red, 0);
    EXPECT_LT(grey.foreground.red, 255);
    // Equal channels make it a grey; the exact shade is left to the terminal's palette.
    EXPECT_EQ(grey.foreground.red, grey.foreground.green);
    EXPECT_EQ(grey.foreground.green, grey.foreground.blue);
}

TEST(PtySessionScreen, Utf8GlyphsReadBackAndWideGlyphsCountOnce) {
    // U+263A WHITE SMILING FACE, then a two-cell CJK glyph, then a letter.
    PtySession session(shell(R"(printf '\342\230\272\344\270\255x')"));
    run_to_exit(session);

    // The octal bytes are e2 98 ba for U+263A and e4 b8 ad for U+4E2D. The face takes column 1,
    // the wide glyph columns 2 and 3, and the x therefore column 4.
    Cell face = session.cell(1, 1);
    EXPECT_EQ(face.text, "\u263A");
    EXPECT_EQ(face.width, 1);
    EXPECT_EQ(session.cell(1, 2).width, 2);
    EXPECT_EQ(session.cell(1, 4).text, "x");
    // The second cell of the wide glyph adds no blank to the text.
    EXPECT_EQ(session.row_text(1), "\u263A\u4E2Dx") << session.screen_dump();
    // The length counts cells, not characters: columns 2 to 4 hold just two glyphs.
    EXPECT_EQ(session.text_at(1, 2, 3), "\u4E2Dx");
}

TEST(PtySessionScreen, CursorVisibilityShapeAndBellsFollowTheProgram) {
    PtySession session(
        shell(R"(printf '\033[?25l\033[4 q\a'; read x; printf '\033[?25h\033[3 q\a\a'; read y;)"
              R"( printf '\033[2 q')"));
    ASSERT_TRUE(session.wait_until([&] { return !session.cursor().visible; }))
        << session.screen_dump();
    EXPECT_EQ(session.cursor().shape, CursorShape::underline);
    EXPECT_FALSE(session.cursor().blinking);  // 4: steady underline
    EXPECT_EQ(session.bells(), 1);

    // Enter sends CR, which the terminal's ICRNL setting turns into the newline that `read` waits
    // for. Only then does the script print its next stage.
    session.send("\r");
    ASSERT_TRUE(session.wait_until([&] { return session.cursor().visible; }))
        << session.screen_dump();
    EXPECT_EQ(session.cursor().shape, CursorShape::underline);
    EXPECT_TRUE(session.cursor().blinking);  // 3: blinking underline
    // The count runs over the whole session: one bell from the first stage and two from the
    // second.
    EXPECT_EQ(session.bells(), 3);

    session.send("\r");
    run_to_exit(session);
    EXPECT_EQ(session.cursor().shape, CursorShape::block);
}

TEST(PtySessionScreen, RawOutputIsKeptAndCanBeShownEscaped) {
    PtySession session(shell(R"(printf 'a\033[1mb\tc\\d\001\177\342\230\272\a\b\n')"));
    run_to_exit(session);
    // ONLCR adds the CR.
    EXPECT_EQ(session.raw_output(), "a\x1b[1mb\tc\\d\x01\x7f\xe2\x98\xba\a\b\r\n");
    // Every byte that is not printable ASCII is spelt out, so that no two
    // outputs look alike: DEL and the bytes of a UTF-8 glyph too.
    EXPECT_EQ(session.raw_output_escaped(), R"(a\e[1mb\tc\\d\x01\x7f\xe2\x98\xba\a\b\r\n)");
}

// ---- Input -----------------------------------------------------------------

TEST(PtySessionInput, KeysSentReachTheProgram) {
    PtySession session(shell(R"(read line; echo "got $line")"));
    session.send("hello\r");
    // The echoed input and its line end fill row 1, so the answer lands on row 2.
    ASSERT_TRUE(session.wait_for_text(2, "got hello")) << session.screen_dump();
    EXPECT_EQ(session.row_text(1), "hello");  // the terminal's own echo
    run_to_exit(session);
}

TEST(PtySessionInput, TheTerminalAnswersTheProgramsCursorQuery) {
    // The program asks where the cursor is (DSR 6) and prints the answer
    // without its leading Esc.
    PtySession session(
        shell(R"(stty raw -echo; printf '\033[5;7H\033[6n'; reply=$(head -c 6); stty sane;)"
              R"( printf '\033[1;1H[%s]' "${reply#?}")"));
    // The reply is Esc [ 5 ; 7 R, exactly the six bytes that head reads. It has no newline, so
    // cooked mode would hold it back; hence raw mode, with echo off to keep it from the screen.
    // ${reply#?} drops the Esc, and the format's own brackets make it [[5;7R].
    ASSERT_TRUE(session.wait_for_text(1, "[[5;7R]")) << session.screen_dump();
    run_to_exit(session);
}

TEST(PtySessionInput, StartingSettingsApplyToTheProgram) {
    SessionOptions options = shell(R"(read line; echo "got $line")");
    options.initial_termios.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    PtySession session(options);
    session.send("quiet\r");
    // The search covers the whole screen, so that an unwanted echo, which would push the answer to
    // row 2, fails at the row check below and not as a timeout.
    ASSERT_TRUE(session.wait_for_screen_containing("got quiet")) << session.screen_dump();
    EXPECT_EQ(session.row_text(1), "got quiet") << "the keys were echoed";
    run_to_exit(session);
}

TEST(PtySessionInput, EnvironmentAndWorkingDirectoryReachTheProgram) {
    TempDir dir;
    // The script contains a closing parenthesis followed by a quote, which would end a plain raw
    // string; the sh delimiter prevents that.
    SessionOptions options = shell(R"sh(printf '%s|%s|%s' "$TERM" "$E2E_MARK" "$(pwd -P)")sh");
    options.environment = {"E2E_MARK=seen"};
    options.working_directory = dir.path();
    PtySession session(options);
    run_to_exit(session);
    // `pwd -P` prints the path with symbolic links resolved, so the expected path is made
    // canonical too.
    EXPECT_EQ(session.row_text(1),
              "xterm-256color|seen|" + std::filesystem::canonical(dir.path()).string())
        << session.screen_dump();
}

TEST(PtySessionInput, ResizeReachesTheProgramAndTheScreen) {
    // The trap shows that SIGWINCH arrives; `stty size` that the kernel
    // holds the new size.
    PtySession session(shell(R"(trap 'echo winch' WINCH; echo ready; read x; stty size)"));
    // "ready" is printed after the trap is set. A resize before that would be lost, as SIGWINCH is
    // ignored by default.
    ASSERT_TRUE(session.wait_for_text(1, "ready")) << session.screen_dump();
    session.resize(30, 100);
    EXPECT_EQ(session.rows(), 30);
    EXPECT_EQ(session.columns(), 100);
    ASSERT_TRUE(session.wait_for_screen_containing("winch")) << session.screen_dump();
    session.send("\r");
    // `stty size` prints rows first, then columns.
    ASSERT_TRUE(session.wait_for_screen_containing("30 100")) << session.screen_dump();
    run_to_exit(session);
    EXPECT_EQ(session.screen_lines().size(), 30u);
    EXPECT_EQ(session.row_text(30, Trim::keep).size(), 100u);
}

// ---- Standard output to a file ---------------------------------------------

TEST(PtySessionRedirect, StandardOutputGoesToTheFileWhileKeysStillArrive) {
    TempDir dir;
    SessionOptions options = shell(R"(printf 'hello\n'; read line; printf 'got %s\n' "$line")");
    options.working_directory = dir.path();
    options.stdout_file = "out.txt";  // relative to the working directory
    PtySession session(options);
    session.send("abc\r");
    run_to_exit(session);

    // The lines end in a bare LF: the CR is added by the terminal, which this output does not pass
    // through.
    EXPECT_EQ(read_file(dir.path() / "out.txt"), "hello\ngot abc\n");
    // Only the terminal's echo of the typed line reaches the screen.
    EXPECT_EQ(session.row_text(1), "abc") << session.screen_dump();
    EXPECT_EQ(session.row_text(2), "");
    EXPECT_FALSE(session.screen_contains("hello"));
}

TEST(PtySessionRedirect, AProgramThatOnlyWritesLeavesTheScreenBlank) {
    TempDir dir;
    SessionOptions options = shell(R"(printf '\033[2J\033[5;5Hhidden')");
    options.stdout_file = (dir.path() / "out.txt").string();
    PtySession session(options);
    run_to_exit(session);
    EXPECT_EQ(read_file(dir.path() / "out.txt"), "\x1b[2J\x1b[5;5Hhidden");
    // A stricter check than the blank screen: a clear-screen sequence that reached the terminal
    // would leave the screen blank as well, but would show here.
    EXPECT_THAT(session.raw_output(), IsEmpty());
    for (const std::string& line : session.screen_lines()) EXPECT_EQ(line, "");
}

// ---- Ending ----------------------------------------------------------------

TEST(PtySessionEnding, ReportsExitStatusOrTerminatingSignal) {
    struct Case {
        const char* script;
        bool exited;
        int code;
        int signal;
    };
    // Either the code or the signal carries the result and the other is 0. $$ is the shell's own
    // process, so the signal ends the session's direct child.
    const Case cases[] = {
        {"exit 0", true, 0, 0},
        {"exit 3", true, 3, 0},
        {"kill -TERM $$", false, 0, SIGTERM},
        {"kill -HUP $$", false, 0, SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        PtySession session(shell(c.script));
        std::optional<ExitStatus> status = session.wait_for_exit();
        ASSERT_TRUE(status) << session.screen_dump();
        EXPECT_EQ(status->exited, c.exited) << describe(*status);
        EXPECT_EQ(status->code, c.code);
        EXPECT_EQ(status->signal, c.signal);
        EXPECT_EQ(session.exit_status().has_value(), true);
    }
}

TEST(PtySessionEnding, SignalsSentReachTheProgram) {
    // exec puts sleep in the shell's place under the same pid, so the signal hits the program
    // itself and not a shell waiting for it.
    PtySession session(shell("echo ready; exec sleep 30"));
    ASSERT_TRUE(session.wait_for_text(1, "ready")) << session.screen_dump();
    EXPECT_FALSE(session.wait_for_exit(Millis{20})) << "still running";
    EXPECT_TRUE(session.send_signal(SIGTERM));
    std::optional<ExitStatus> status = session.wait_for_exit();
    ASSERT_TRUE(status);
    EXPECT_EQ(describe(*status), "signal 15 (Terminated)");
    EXPECT_FALSE(session.send_signal(SIGTERM)) << "the program has ended";
}

TEST(PtySessionEnding, AProgramStillRunningIsKilledAndReapedWithTheSession) {
    pid_t pid;
    {
        PtySession session(shell("exec sleep 30"));
        pid = session.pid();
        ASSERT_GT(pid, 0);
        // Signal 0 delivers nothing and only tests that the process exists.
        ASSERT_EQ(kill(pid, 0), 0);
    }
    errno = 0;
    // With WNOHANG a child still running would give 0 and an unreaped one its pid. Only -1 with
    // ECHILD shows that the session has already collected it; errno is cleared beforehand so that
    // the value must come from this call.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "the child was not reaped";
    EXPECT_EQ(errno, ECHILD);
}

TEST(PtySessionEnding, AProgramThatCannotBeExecutedExitsWith127) {
    SessionOptions options;
    options.program = "/nonexistent/program";
    PtySession session(options);
    std::optional<ExitStatus> status = session.wait_for_exit();
    ASSERT_TRUE(status);
    // The failure does not come out of the constructor: it arrives as an exit status, with the
    // message as text on the terminal.
    EXPECT_EQ(describe(*status), "exit 127");
    EXPECT_TRUE(session.screen_contains("cannot execute /nonexistent/program"))
        << session.screen_dump();
}

TEST(PtySessionEnding, WaitsGiveUpAtTheirTimeoutAndOnceTheProgramHasEnded) {
    PtySession running(shell("read x"));
    EXPECT_FALSE(running.wait_for_text(1, "never", Millis{20}));
    EXPECT_FALSE(running.wait_for_screen_containing("never", Millis{20}));
    EXPECT_FALSE(running.has_exited());

    // An ended program cannot change the screen any more: the wait returns
    // as soon as its output is read, long before the timeout.
    PtySession ended(shell("echo done"));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ended.wait_for_screen_containing("never", Millis{20'000}));
    // The bound of 10 seconds lies well below the 20 second timeout, so a wait that ran to its
    // timeout would fail here even on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(ended.row_text(1), "done");
}

// ---- Terminal settings -------------------------------------------------------

TEST(PtySessionSettings, StartWithTheCookedSettingsBeforeTheProgramRuns) {
    // The program changes the settings at once; the snapshot from before the
    // start must not see that.
    PtySession session(shell("stty raw -echo"));
    run_to_exit(session);
    const TerminalSettings& start = session.settings_at_start();
    // The expected side borrows the snapshot's own status flags, so this compares only the
    // terminal modes; the flags are checked separately below.
    EXPECT_THAT(settings_differences({cooked_termios(), start.status_flags}, start), IsEmpty());
    EXPECT_EQ(start.status_flags & O_NONBLOCK, 0);
    // The access mode is a field of several bits, not a single flag, so it is masked out and
    // compared as a value.
    EXPECT_EQ(start.status_flags & O_ACCMODE, O_RDWR);
}

TEST(PtySessionSettings, AProgramThatLeavesThemAloneComparesEqual) {
    PtySession session(shell("stty -a >/dev/null"));
    run_to_exit(session);
    EXPECT_THAT(settings_differences(session.settings_at_start(), session.current_settings()),
                IsEmpty());
}

TEST(PtySessionSettings, RawModeLeftBehindIsNoticed) {
    PtySession session(shell("stty raw -echo"));
    run_to_exit(session);
    std::vector<std::string> differences =
        settings_differences(session.settings_at_start(), session.current_settings());
    ASSERT_THAT(differences, Not(IsEmpty()));
    // Joined into one string, the differences can be searched without knowing their order or which
    // entry holds which text.
    std::string all = ::testing::PrintToString(differences);
    EXPECT_THAT(all, HasSubstr("c_lflag"));
    EXPECT_THAT(all, HasSubstr("cleared ISIG ICANON ECHO"));
    EXPECT_THAT(all, HasSubstr("c_iflag"));
    EXPECT_THAT(all, HasSubstr("ICRNL"));
    EXPECT_THAT(all, HasSubstr("c_oflag"));
    EXPECT_THAT(all, HasSubstr("cleared OPOST"));
}

// `stty -g` prints the settings as the program sees them on its side of the
// pty: iflag:oflag:cflag:lflag:cc0:cc1:... in hex. The harness reads them on
// the master side; on Linux both must agree.
TEST(PtySessionSettings, TheMasterReportsTheSettingsTheProgramSees) {
    PtySession session(shell("stty -icanon -echo min 0 time 5 intr ^X; stty -g"));
    run_to_exit(session);
    std::string output = session.raw_output();
    ASSERT_THAT(output, HasSubstr(":")) << session.raw_output_escaped();
    std::vector<unsigned long> fields;
    // Only the first line counts, and it is cut at the CR that the terminal puts before the LF.
    std::stringstream in(output.substr(0, output.find_first_of("\r\n")));
    for (std::string field; std::getline(in, field, ':');) {
        fields.push_back(std::stoul(field, nullptr, 16));
    }
    // Four flag words come first, then the control characters from field 4 on. The last one read
    // below is field 4 + VEOL2, so there must be at least one more field than that number.
    ASSERT_GE(fields.size(), 4u + VEOL2 + 1) << session.raw_output_escaped();

    termios seen = session.current_settings().modes;
    EXPECT_EQ(fields[0], seen.c_iflag);
    EXPECT_EQ(fields[1], seen.c_oflag);
    EXPECT_EQ(fields[2], seen.c_cflag);
    EXPECT_EQ(fields[3], seen.c_lflag);
    for (int i = 0; i <= VEOL2; ++i) EXPECT_EQ(fields[4 + i], seen.c_cc[i]) << "c_cc[" << i << "]";
    EXPECT_EQ(seen.c_cc[VMIN], 0);
    EXPECT_EQ(seen.c_cc[VTIME], 5);
    // Control-X is 0x18, which is the decimal 24 in the differences below; the 3 it replaces is
    // Control-C.
    EXPECT_EQ(seen.c_cc[VINTR], 0x18);
    EXPECT_EQ(seen.c_lflag & (ICANON | ECHO), 0u);

    std::vector<std::string> differences =
        settings_differences(session.settings_at_start(), session.current_settings());
    EXPECT_THAT(differences, Contains("c_cc[VINTR]: 3 -> 24"));
    EXPECT_THAT(differences, Contains("c_cc[VMIN]: 1 -> 0"));
    EXPECT_THAT(differences, Contains("c_cc[VTIME]: 0 -> 5"));
}

TEST(PtySessionSettings, NonBlockingInputLeftBehindIsNoticed) {
    // The open file description is shared with the session, so the flag the
    // program set outlives it.
    PtySession session(
        shell(R"(perl -MFcntl -e 'fcntl(STDIN, F_SETFL, O_NONBLOCK | O_RDWR) or die')"));
    // The script dies when fcntl fails, so a clean exit shows that the flag was really set.
    // F_SETFL ignores the access mode, so O_RDWR changes nothing.
    run_to_exit(session);
    EXPECT_NE(session.current_settings().status_flags & O_NONBLOCK, 0);
    EXPECT_THAT(settings_differences(session.settings_at_start(), session.current_settings()),
                Contains(HasSubstr("status flags: ")));
    EXPECT_THAT(settings_differences(session.settings_at_start(), session.current_settings()),
                Contains(HasSubstr("set O_NONBLOCK")));
}

}  // namespace
}  // namespace kestrune::e2e
