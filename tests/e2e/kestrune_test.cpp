// The real program in a pseudo-terminal: what the user sees from the title to
// the end, the printer and message files it writes, and the terminal it hands
// back. Every pause is ended by the key that the next step needs, so a test
// runs in about a second; a key that comes too early only costs the pause.
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/kestrune_fixture.h"
#include "support/exit_notice_layout.h"

namespace kestrune::e2e {
namespace {

using ::testing::IsEmpty;
using ::testing::MatchesRegex;

const std::string report_pattern =
    "File not found in module KESTR74  at address [0-9A-F]{4}:[0-9A-F]{4}";

bool is_rgb(const Colour& colour, int red, int green, int blue) {
    return colour.red == red && colour.green == green && colour.blue == blue;
}

// The 17 lines of the closing notice from `first_row` on, by their layout,
// and nothing below them.
void expect_exit_notice(const PtySession& s, int first_row) {
    SCOPED_TRACE(s.screen_dump());
    testing::expect_exit_notice_layout([&](int line) { return s.row_text(first_row + line - 1); },
                                       false);
    EXPECT_EQ(s.row_text(first_row + 17), "");
}

// A clean end: status 0, the terminal's settings as they were, the cursor
// shown in the terminal's own shape on `prompt_row`, where a shell prompt
// would come.
void expect_clean_end(PtySession& s, const std::optional<ExitStatus>& status, int prompt_row) {
    ASSERT_TRUE(status) << "still running\n" << s.screen_dump();
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status) << "\n"
                                                     << s.screen_dump();
    EXPECT_THAT(settings_differences(s.settings_at_start(), s.current_settings()), IsEmpty());
    Cursor cursor = s.cursor();
    EXPECT_TRUE(cursor.visible) << s.screen_dump();
    EXPECT_EQ(cursor.shape, CursorShape::block);
    EXPECT_EQ(cursor.row, prompt_row) << s.screen_dump();
    EXPECT_EQ(cursor.column, 1);
}

// ---- Start-up, gate and menu -------------------------------------------------

TEST(KestruneStartUp, TitleFaceGateAndMenuThenExitNotice) {
    PtySession s(kestrune_options());

    // Title in mode 2: white on black at fixed places, cursor hidden.
    ASSERT_TRUE(s.wait_for_text_at(9, 23, title_text)) << s.screen_dump();
    EXPECT_EQ(s.row_text(9), std::string(22, ' ') + title_text);
    ASSERT_TRUE(s.wait_until([&] { return s.row_text(11).size() > 32; })) << s.screen_dump();
    EXPECT_EQ(s.row_text(11).find_first_not_of(' '), 32u) << "notice from column 33";
    for (int row : {1, 8, 10, 12, 25}) EXPECT_EQ(s.row_text(row), "") << "row " << row;
    for (auto [row, column] : {std::pair{9, 23}, {11, 33}, {1, 1}}) {
        Cell cell = s.cell(row, column);
        // Black set by the program, not the terminal's own background.
        EXPECT_TRUE(!cell.background.is_default && is_rgb(cell.background, 0, 0, 0))
            << row << "," << column;
        if (row != 1) {
            EXPECT_TRUE(is_rgb(cell.foreground, 255, 255, 255)) << row << "," << column;
        }
    }
    EXPECT_FALSE(s.cursor().visible);

    // A mixed-case word (GOSHAWK is the tests' word): its first letter ends
    // the title's pause.
    s.send("G");
    ASSERT_TRUE(s.wait_for_text_at(12, 40, smiling_face, step_timeout)) << s.screen_dump();
    EXPECT_EQ(s.row_text(12), std::string(39, ' ') + smiling_face);
    EXPECT_EQ(s.row_text(9), "");
    EXPECT_TRUE(is_rgb(s.cell(12, 40).foreground, 255, 255, 255));
    s.send("oshawk");
    ASSERT_TRUE(s.wait_for_text(1, "WRONG PASSWORD", step_timeout)) << s.screen_dump();
    std::vector<std::string> alone(25, "");
    alone[0] = "WRONG PASSWORD";
    EXPECT_EQ(s.screen_lines(), alone) << s.screen_dump();
    Cell grey = s.cell(1, 1);
    EXPECT_TRUE(grey.foreground.is_indexed && grey.foreground.index == 7) << "light grey";
    EXPECT_TRUE(grey.background.is_indexed && grey.background.index == 0) << "on black";

    // The word in small letters: the first ends the gate's pause.
    s.send("g");
    ASSERT_TRUE(s.wait_for_text(1, "ENTER PASSWORD", step_timeout)) << s.screen_dump();
    s.send("oshawk");
    let_pause_begin();
    s.send("abc\r");
    ASSERT_TRUE(s.wait_for_text(4, "Redo from start", step_timeout)) << s.screen_dump();
    EXPECT_EQ(s.row_text(1), menu_text);
    EXPECT_EQ(s.row_text(2), "? abc");
    EXPECT_EQ(s.row_text(3), "");
    ASSERT_TRUE(s.wait_until([&] { return s.cursor().visible; })) << s.screen_dump();
    EXPECT_EQ(s.row_text(5), "?");
    EXPECT_EQ(s.cursor().row, 5);
    EXPECT_EQ(s.cursor().column, 3);
    EXPECT_EQ(s.cursor().shape, CursorShape::underline);

    s.send("3\r");
    std::optional<ExitStatus> status = s.wait_for_exit();
    EXPECT_EQ(s.row_text(5), "? 3");
    expect_exit_notice(s, 6);
    expect_clean_end(s, status, 23);
}

// ---- Endings -----------------------------------------------------------------

TEST(KestruneEndings, CtrlCInLineEntryBreaksAndWaitsForAKey) {
    PtySession s(kestrune_options());
    ASSERT_NO_FATAL_FAILURE(reach_menu(s, "12"));
    ASSERT_TRUE(s.wait_for_text(2, "? 12")) << s.screen_dump();
    s.send("\x03");
    ASSERT_TRUE(s.wait_for_text(3, "Hit any key to return to system")) << s.screen_dump();
    EXPECT_EQ(s.row_text(2), "? 12*Break*");
    EXPECT_EQ(s.row_text(3), "Hit any key to return to system");
    EXPECT_FALSE(s.wait_for_exit(Millis{700})) << "ended without a key\n" << s.screen_dump();
    expect_clean_end(s, press_keys_until_exit(s), 4);
}

TEST(KestruneEndings, MissingFileReportThenKeyWaitIgnoringKeysTypedAhead) {
    TempDir drive;
    SessionOptions options = kestrune_options();
    options.working_directory = drive.path();
    PtySession s(options);
    ASSERT_NO_FATAL_FAILURE(reach_menu(s, "2\r"));
    ASSERT_TRUE(wait_for_prompt(s, 3, " REVIEW AND UNSCRAMBLE FILE ON DISK Y/N? "))
        << s.screen_dump();
    s.send("Y\r");
    ASSERT_TRUE(wait_for_prompt(s, 4, "ENTER NAME OF FILE? ")) << s.screen_dump();
    // The space after Enter is typed before the report exists.
    s.send("NOSUCH.TXT\r ");
    ASSERT_TRUE(s.wait_for_text(7, "Hit any key to return to system")) << s.screen_dump();
    EXPECT_EQ(s.row_text(4), "ENTER NAME OF FILE? NOSUCH.TXT");
    EXPECT_THAT(s.row_text(5), MatchesRegex(report_pattern)) << s.screen_dump();
    EXPECT_EQ(s.row_text(6), "");
    EXPECT_FALSE(s.wait_for_exit(Millis{700})) << "a key typed ahead ended the wait\n"
                                               << s.screen_dump();
    expect_clean_end(s, press_keys_until_exit(s), 8);
}

// Every signal whose default action would end the process, and that the
// program does not take as a crash, ends it as SIGTERM does: the terminal
// handed back, exit status 0.
TEST(KestruneEndings, TerminationSignalAtTheMenuHandsTheTerminalBack) {
    std::vector<int> terminations = {SIGTERM,   SIGHUP,   SIGUSR1,      SIGUSR2, SIGALRM,
                                     SIGVTALRM, SIGPROF,  SIGXCPU,      SIGPWR,  SIGSTKFLT,
                                     SIGIO,     SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
    for (int termination : terminations) {
        SCOPED_TRACE(std::to_string(termination) + " " + strsignal(termination));
        PtySession s(kestrune_options());
        ASSERT_NO_FATAL_FAILURE(reach_menu(s, "12"));
        ASSERT_TRUE(s.wait_for_text(2, "? 12")) << s.screen_dump();
        ASSERT_TRUE(s.send_signal(termination));
        expect_clean_end(s, s.wait_for_exit(), 3);
        EXPECT_EQ(s.row_text(2), "? 12") << "the screen is left as it was";
    }
}

// kill -TSTP from outside, to a program that a job-control shell runs:
// while the program is stopped the shell has its terminal back (canonical
// input, echo, the cursor shown below the entry); on SIGCONT the program
// takes it again, draws the whole screen and the entry goes on.
TEST(KestruneEndings, StopFromOutsideHandsTheTerminalBackUntilItContinues) {
    SessionOptions options = kestrune_options();
    options.job_control_parent = true;
    PtySession s(options);
    ASSERT_NO_FATAL_FAILURE(reach_menu(s, "12"));
    ASSERT_TRUE(s.wait_for_text(2, "? 12")) << s.screen_dump();
    ASSERT_TRUE(s.send_signal(SIGTSTP));
    ASSERT_TRUE(s.wait_until([&] { return process_state(s.pid()) == 'T'; })) << "not stopped";
    s.pump(Millis{100});
    EXPECT_THAT(settings_differences(s.settings_at_start(), s.current_settings()), IsEmpty());
    EXPECT_TRUE(s.cursor().visible) << s.screen_dump();
    EXPECT_EQ(s.cursor().row, 3) << s.screen_dump();
    EXPECT_EQ(s.cursor().column, 1);

    const std::size_t written = s.raw_output().size();
    ASSERT_TRUE(s.send_signal(SIGCONT));
    EXPECT_TRUE(s.wait_until([&] {
        return (s.current_settings().modes.c_lflag & (ICANON | ECHO)) == 0;
    })) << "raw mode not taken again";
    EXPECT_TRUE(s.wait_until([&] {
        return s.raw_output().find(menu_text, written) != std::string::npos &&
               s.raw_output().find("? 12", written) != std::string::npos;
    })) << "not redrawn\n"
        << s.raw_output_escaped();
    EXPECT_TRUE(s.wait_until([&] { return s.cursor().row == 2 && s.cursor().column == 5; }))
        << s.screen_dump();
    EXPECT_EQ(s.row_text(1), menu_text);
    s.send(
        "\x7f\x7f"
        "3\r");
    std::optional<ExitStatus> status = s.wait_for_exit();
    EXPECT_EQ(s.row_text(2), "? 3");
    expect_exit_notice(s, 3);
    expect_clean_end(s, status, 20);
}

// A window made smaller than the row the cursor stands on, then an ending:
// the shell's prompt comes on a fresh line at the foot of the smaller window,
// right below the last line shown, which scrolls up one line to make room.
TEST(KestruneEndings, SmallerWindowThenAnEndingPutsThePromptBelowTheLastLine) {
    PtySession s(kestrune_options());
    ASSERT_NO_FATAL_FAILURE(reach_menu(s, "x\r"));
    // Each refused entry takes the entry three rows further down.
    for (int row = 5; row <= 20; row += 3) {
        ASSERT_TRUE(wait_for_prompt(s, row, "? ")) << s.screen_dump();
        s.send(row < 20 ? "x\r" : "x");
    }
    ASSERT_TRUE(s.wait_for_text(20, "? x")) << s.screen_dump();
    const std::size_t written = s.raw_output().size();
    s.resize(12, 80);
    ASSERT_TRUE(s.wait_until([&] { return s.raw_output().size() > written; }))
        << "nothing redrawn\n"
        << s.screen_dump();
    s.pump(Millis{100});
    ASSERT_TRUE(s.send_signal(SIGTERM));
    std::optional<ExitStatus> status = s.wait_for_exit();
    expect_clean_end(s, status, 12);
    EXPECT_EQ(s.row_text(12), "") << "the prompt's line is not fresh\n" << s.screen_dump();
    // The last lines shown stay in view right above the prompt.
    EXPECT_EQ(s.row_text(11), "? x") << s.screen_dump();
    EXPECT_EQ(s.row_text(10), "Redo from start");
}

TEST(KestruneEndings, LargerWindowAtTheMenuRedrawsAndEntryGoesOn) {
    PtySession s(kestrune_options());
    ASSERT_NO_FATAL_FAILURE(reach_menu(s, "3"));
    ASSERT_TRUE(s.wait_for_text(2, "? 3")) << s.screen_dump();
    const std::size_t written = s.raw_output().size();
    s.resize(30, 100);
    ASSERT_TRUE(s.wait_until([&] { return s.raw_output().size() > written; }))
        << "nothing redrawn\n"
        << s.screen_dump();
    EXPECT_TRUE(s.wait_until([&] { return s.cursor().visible && s.cursor().row == 2; }));
    EXPECT_EQ(s.row_text(1), menu_text) << s.screen_dump();
    EXPECT_EQ(s.row_text(2), "? 3");
    EXPECT_EQ(s.cursor().column, 4);
    s.send("\r");
    std::optional<ExitStatus> status = s.wait_for_exit();
    expect_exit_notice(s, 3);
    expect_clean_end(s, status, 20);
}

// ---- Scramble and unscramble -------------------------------------------------

// Under a file-size limit (`ulimit -f`, as a service manager may set it) a
// save that passes it is a full disk: "Disk full", the old file kept as it
// was, no temporary file left, and the program ends as after every error.
// The limit's signal, SIGXFSZ, would otherwise kill it in the middle.
TEST(KestruneDialogues, ASaveBeyondTheFileSizeLimitIsADiskFull) {
    for (long limit : {0L, 4L}) {
        SCOPED_TRACE("a limit of " + std::to_string(limit) + " bytes");
        Installation installation;
        const std::filesystem::path files = installation.root() / "files";
        std::filesystem::create_directories(files);
        installation.write_settings({"drive_C = " + files.string()});
        {
            std::ofstream old(files / "MSG.TXT", std::ios::binary);
            old << "OLD\r\n";
        }
        SessionOptions options = kestrune_options(installation.program());
        options.file_size_limit = limit;
        PtySession s(options);
        ASSERT_NO_FATAL_FAILURE(reach_menu(s, "1\r"));
        ASSERT_TRUE(wait_for_prompt(s, 3, "WANT A PRINTOUT Y/N ? ")) << s.screen_dump();
        s.send("N\r");
        ASSERT_TRUE(s.wait_for_text(4, "ENTER SENTANCE (IN UPPERCASE)")) << s.screen_dump();
        s.send("ATTACK AT DAWN\r");
        ASSERT_TRUE(wait_for_prompt(s, 5, "Save to Disk Y/N? ")) << s.screen_dump();
        s.send("Y\r");
        ASSERT_TRUE(wait_for_prompt(s, 7, "Enter Filename? ")) << s.screen_dump();
        s.send("msg.txt\r");
        ASSERT_TRUE(s.wait_for_screen_containing("Hit any key to return to system", step_timeout))
            << s.screen_dump();
        EXPECT_THAT(s.row_text(8),
                    MatchesRegex("Disk full in module KESTR74  at address [0-9A-F]{4}:[0-9A-F]{4}"))
            << s.screen_dump();
        expect_clean_end(s, press_keys_until_exit(s), 11);
        EXPECT_EQ(read_whole_file(files / "MSG.TXT"), "OLD\r\n");
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(files)) {
            entries.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(entries, std::vector<std::string>{"MSG.TXT"});
    }
}

TEST(KestruneDialogues, ScrambleWithPrintoutSavedThenUnscrambledFromTheFile) {
    PrinterPty printer;
    Installation installation;
    const std::filesystem::path files = installation.root() / "files";
    std::filesystem::create_directories(files);
    installation.write_settings(
        {"printer1 = " + printer.slave_path(), "drive_C = " + files.string()});
    PtySession s(kestrune_options(installation.program()));

    ASSERT_NO_FATAL_FAILURE(reach_menu(s, "1\r"));
    ASSERT_TRUE(wait_for_prompt(s, 3, "WANT A PRINTOUT Y/N ? ")) << s.screen_dump();
    s.send("Y\r");
    ASSERT_TRUE(s.wait_for_text(4, "ENTER SENTANCE (IN UPPERCASE)")) << s.screen_dump();
    s.send("ATTACK AT DAWN\r");
    ASSERT_TRUE(wait_for_prompt(s, 5, "Save to Disk Y/N? ")) << s.screen_dump();
    // The sentence's scrambled form is plain ASCII, so the cells' UTF-8 text
    // is the very bytes that were printed and saved.
    const std::string scrambled = s.row_text(1);
    EXPECT_EQ(scrambled.size(), 14u) << s.screen_dump();
    EXPECT_NE(scrambled, "ATTACK AT DAWN");
    for (int row = 2; row <= 4; ++row) EXPECT_EQ(s.row_text(row), "") << "row " << row;
    EXPECT_EQ(printer.read_at_least(22), scrambled + "\r\n\r\n\r\n\r\n");

    s.send("Y\r");
    ASSERT_TRUE(wait_for_prompt(s, 7, "Enter Filename? ")) << s.screen_dump();
    s.send("msg.txt\r");
    // Saved, cleared, and the menu's pause runs on the empty screen.
    ASSERT_TRUE(s.wait_until([&] { return s.row_text(1).empty(); })) << s.screen_dump();
    EXPECT_EQ(read_whole_file(files / "MSG.TXT"), scrambled + "\r\n");
    EXPECT_FALSE(std::filesystem::exists(files / "msg.txt"));

    s.send("2\r");
    ASSERT_TRUE(wait_for_prompt(s, 3, " REVIEW AND UNSCRAMBLE FILE ON DISK Y/N? ", step_timeout))
        << s.screen_dump();
    s.send("Y\r");
    ASSERT_TRUE(wait_for_prompt(s, 4, "ENTER NAME OF FILE? ")) << s.screen_dump();
    s.send("MSG.TXT\r");
    ASSERT_TRUE(s.wait_for_text_at(7, 2, "ATTACK AT DAWN")) << s.screen_dump();
    std::vector<std::string> reading(25, "");
    reading[6] = " ATTACK AT DAWN";
    EXPECT_EQ(s.screen_lines(), reading) << s.screen_dump();

    // The 3 ends the reading pause; the Enter, sent once the screen is
    // cleared, ends the menu's pause; both are typed at the menu.
    s.send("3");
    ASSERT_TRUE(s.wait_until([&] { return s.row_text(7).empty(); }, step_timeout))
        << s.screen_dump();
    s.send("\r");
    std::optional<ExitStatus> status = s.wait_for_exit(step_timeout);
    EXPECT_EQ(s.row_text(2), "? 3");
    expect_exit_notice(s, 3);
    expect_clean_end(s, status, 20);
    EXPECT_EQ(printer.read_pending().size(), 22u) << "printed after the scramble";
}

TEST(KestruneDialogues, DecliningToSaveEndsWithTheNoticeBelowTheQuestion) {
    PtySession s(kestrune_options());
    ASSERT_NO_FATAL_FAILURE(reach_menu(s, "1\r"));
    ASSERT_TRUE(wait_for_prompt(s, 3, "WANT A PRINTOUT Y/N ? ")) << s.screen_dump();
    s.send("N\rHELLO\r");
    ASSERT_TRUE(wait_for_prompt(s, 5, "Save to Disk Y/N? ")) << s.screen_dump();
    const std::string scrambled = s.row_text(1);
    EXPECT_EQ(scrambled.size(), 6u) << "odd length: padded";
    s.send("N\r");
    std::optional<ExitStatus> status = s.wait_for_exit();
    EXPECT_EQ(s.row_text(1), scrambled);
    EXPECT_EQ(s.row_text(5), "Save to Disk Y/N? N");
    EXPECT_EQ(s.row_text(6), "");
    expect_exit_notice(s, 7);
    expect_clean_end(s, status, 24);
}

// ---- Standard output redirected ----------------------------------------------

TEST(KestruneRedirected, ScreensStillShownAndStandardOutputGetsNothing) {
    TempDir dir;
    SessionOptions options = kestrune_options();
    options.working_directory = dir.path();
    options.stdout_file = "out.txt";
    PtySession s(options);
    ASSERT_NO_FATAL_FAILURE(reach_menu(s, "3\r"));
    std::optional<ExitStatus> status = s.wait_for_exit();
    expect_exit_notice(s, 3);
    expect_clean_end(s, status, 20);
    EXPECT_EQ(read_whole_file(dir.path() / "out.txt"), "");
}

TEST(KestruneRedirected, FatalErrorReportGoesToStandardOutputWithoutAKeyWait) {
    TempDir dir;
    SessionOptions options = kestrune_options();
    options.working_directory = dir.path();
    options.stdout_file = "out.txt";
    PtySession s(options);
    ASSERT_NO_FATAL_FAILURE(reach_menu(s, "2\r"));
    ASSERT_TRUE(wait_for_prompt(s, 3, " REVIEW AND UNSCRAMBLE FILE ON DISK Y/N? "))
        << s.screen_dump();
    s.send("Y\rNOSUCH.TXT\r");
    std::optional<ExitStatus> status = s.wait_for_exit();
    ASSERT_TRUE(status) << "waiting although standard output is a file\n" << s.screen_dump();
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
    EXPECT_THAT(read_whole_file(dir.path() / "out.txt"),
                MatchesRegex("\r\n" + report_pattern + "\r\n"));
    EXPECT_FALSE(s.screen_contains("Hit any key")) << s.screen_dump();
    EXPECT_THAT(settings_differences(s.settings_at_start(), s.current_settings()), IsEmpty());
    EXPECT_TRUE(s.cursor().visible);
}

}  // namespace
}  // namespace kestrune::e2e

namespace kestrune::e2e {
namespace {

// The settings file is a regular file found where it was looked for, holding
// no NUL byte, and every link on the way to it lies in a directory no one
// else may write: otherwise the program ends with 78 at once, naming what is
// wrong, and never waits on what it found.
TEST(KestruneSettings, AFileThatIsNotFoundAsItShouldBeIsRefusedWith78) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path& root)> prepare;
        std::string message;  // after "kestrune: <root>/etc/kestrune.conf: "
    };
    const fs::path conf = "etc/kestrune.conf";
    const Case cases[] = {
        {"a link that leads nowhere",
         [&](const fs::path& root) {
             fs::remove(root / conf);
             fs::create_symlink("gone.conf", root / conf);
         },
         "the link ROOT/etc/kestrune.conf leads to gone.conf, but there is no "
         "ROOT/etc/gone.conf"},
        {"a loop of links",
         [&](const fs::path& root) {
             fs::remove(root / conf);
             fs::create_symlink("kestrune.conf", root / conf);
         },
         "the links on the way to it lead round in a loop (more than 40 links followed)"},
        {"a FIFO",
         [&](const fs::path& root) {
             fs::remove(root / conf);
             ASSERT_EQ(mkfifo((root / conf).c_str(), 0644), 0);
         },
         "it is not a regular file, so it cannot be the settings file"},
        {"a NUL byte in a drive",
         [&](const fs::path& root) {
             std::ofstream(root / conf, std::ios::app) << std::string("drive_A = /srv\0/a\n", 18);
         },
         ""},
        {"etc a link in a directory that others may write",
         [&](const fs::path& root) {
             fs::create_directories(root / "real");
             fs::permissions(root / "real", fs::perms(0755));
             fs::rename(root / "etc", root / "real/etc");
             fs::create_symlink("real/etc", root / "etc");
             fs::permissions(root, fs::perms(01777));
         },
         "the directory that holds the link ROOT/etc, ROOT, is writable by group or others "
         "(mode 1777), so they could point the link elsewhere; make it writable by its owner "
         "only: chmod go-w ROOT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation installation;
        const std::string root = installation.root().string();
        ASSERT_NO_FATAL_FAILURE(c.prepare(installation.root()));
        PtySession s(kestrune_options(installation.program()));
        std::optional<ExitStatus> status = s.wait_for_exit();
        fs::permissions(installation.root(), fs::perms(0755));
        if (!status) {
            ADD_FAILURE() << "still running\n" << s.screen_dump();
            continue;
        }
        EXPECT_TRUE(status->exited && status->code == 78) << describe(*status);
        std::string message =
            c.message.empty() ? std::string(":2: holds a NUL byte") : ": " + c.message;
        for (std::size_t at = message.find("ROOT"); at != std::string::npos;
             at = message.find("ROOT", at)) {
            message.replace(at, 4, root);
        }
        EXPECT_EQ(s.raw_output(),
                  "kestrune: " + root + "/etc/kestrune.conf" + message +
                      (c.message.empty() ? ", which no setting may hold\r\n" : "\r\n"))
            << s.raw_output_escaped();
        EXPECT_THAT(settings_differences(s.settings_at_start(), s.current_settings()), IsEmpty());
    }
}

TEST(KestruneSettings, BadSettingsFileIsReportedBeforeTheScreenIsTouched) {
    Installation installation;
    installation.write_settings({"printer9 = /dev/lp0"});
    PtySession s(kestrune_options(installation.program()));
    std::optional<ExitStatus> status = s.wait_for_exit();
    ASSERT_TRUE(status) << s.screen_dump();
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 78);
    // The message (standard error is the terminal here) names the file and
    // the line; nothing else was drawn and the terminal was never changed.
    const std::string message = s.row_text(1) + s.row_text(2);
    // The file is named as --help names it: <root>/etc/kestrune.conf, not
    // <root>/bin/../etc/kestrune.conf.
    EXPECT_THAT(message,
                ::testing::StartsWith(
                    "kestrune: " + (installation.root() / "etc/kestrune.conf").string() + ":2:"))
        << s.screen_dump();
    EXPECT_THAT(message, ::testing::HasSubstr("printer9")) << s.screen_dump();
    EXPECT_EQ(s.row_text(4), "");
    EXPECT_THAT(settings_differences(s.settings_at_start(), s.current_settings()), IsEmpty());
}

TEST(KestruneEndings, CrashSignalStillHandsTheTerminalBack) {
    PtySession s(kestrune_options());
    ASSERT_NO_FATAL_FAILURE(reach_menu(s, "1"));
    ASSERT_TRUE(s.wait_for_text(2, "? 1")) << s.screen_dump();
    ASSERT_TRUE(s.send_signal(SIGSEGV));
    std::optional<ExitStatus> status = s.wait_for_exit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->signal, SIGSEGV) << describe(*status);
    EXPECT_THAT(settings_differences(s.settings_at_start(), s.current_settings()), IsEmpty());
    EXPECT_TRUE(s.cursor().visible);
}

}  // namespace
}  // namespace kestrune::e2e
