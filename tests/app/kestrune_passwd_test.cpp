// kestrune-passwd: its command line, the word typed twice on a terminal or
// read from standard input, the line it prints, and the settings file it
// writes in place.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/run_captured.h"
#include "console/settings/settings.h"
#include "e2e/kestrune_fixture.h"

namespace kestrune::app_test {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

const std::string passwd = KESTRUNE_PASSWD_BINARY;
const std::string usage =
    "usage: kestrune-passwd [--batch] [--update FILE]\n"
    "       kestrune-passwd --help | --version\n";
// MatchesRegex has to match the whole text, so a line end, padding or a second line makes the
// match fail. The set of characters after "$y$" includes '$' because that sign also separates the
// parts of the hash.
const std::string line_pattern = "access_word_hash = \\$y\\$[./0-9A-Za-z$]+";
// Both prompts end in a space. Tests that compare a trimmed row drop that space with size() - 1,
// and tests that check where typing would start use Trim::keep.
const std::string first_prompt = "New access word (seven letters A to Z): ";
const std::string second_prompt = "The same word again: ";

// The printed line holds a hash that the program accepts for the word in
// capitals and in small letters, and for no other word.
void expect_line_for(const std::string& line, const std::string& capitals) {
    // An ASSERT in this helper returns from the helper only; the calling test goes on. The text is
    // checked before it is parsed, so a malformed line is reported as such and not as a settings
    // error.
    ASSERT_THAT(line, MatchesRegex(line_pattern));
    Settings settings;
    try {
        // Callers pass the line without its end, which is put back here. The printed line has to
        // parse as a complete settings text by itself.
        settings = parse_settings(line + "\n", "the line");
    } catch (const SettingsError& error) {
        FAIL() << describe(error);
    }
    std::string small = capitals;
    // Shifts each letter by the distance between the cases: 'F' is 70, 70 - 65 + 97 gives 102,
    // 'f'. This holds only for A to Z, so callers must pass the word in capitals.
    for (char& c : small) c = static_cast<char>(c - 'A' + 'a');
    EXPECT_TRUE(access_word_matches(settings, capitals));
    EXPECT_TRUE(access_word_matches(settings, small));
    // Catches a hash check that accepts everything, which the two checks above would let through.
    // The word passed in must therefore differ from e2e::access_word.
    EXPECT_FALSE(access_word_matches(settings, e2e::access_word));
}

std::string without_line_end(const std::string& text) {
    // Takes off one line end at most: output ending in two keeps the second, and line_pattern then
    // refuses it.
    return text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
}

// ---- The command line --------------------------------------------------------

TEST(PasswdCommandLine, HelpAndVersionOnStandardOutputWithStatus0AndNoWordAsked) {
    struct Answered {
        std::vector<std::string> arguments;
        std::string out_start;
    };
    // --help wins over options given before it, and x.conf is never created here, so the answer
    // cannot depend on that file. Only the first case looks past the usage, at the start of the
    // description.
    const Answered cases[] = {
        {{"--help"}, usage + "\nMakes the access_word_hash line"},
        {{"--batch", "--help"}, usage},
        {{"--update", "x.conf", "--help"}, usage},
        {{"--version"}, "kestrune-passwd 7.4\nCopyright (c) 2026 the kestrune authors\n"},
    };
    for (const Answered& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // A valid word waits on standard input, so a run that wrongly went on to make a hash would
        // have what it needs and print a line, which the checks below would catch.
        Captured run = run_captured(passwd, c.arguments, {.input = "FALCONS\n"});
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        EXPECT_THAT(run.out, StartsWith(c.out_start));
        // The " =" matters: the help text itself mentions access_word_hash, but only a printed
        // settings line has the equals sign after it.
        EXPECT_THAT(run.out, ::testing::Not(HasSubstr("access_word_hash =")));
        EXPECT_THAT(run.err, IsEmpty());
    }
}

TEST(PasswdCommandLine, HelpDescribesEveryOptionAndTheExitStatuses) {
    Captured run = run_captured(passwd, {"--help"});
    for (const char* text : {"--batch", "--update FILE", "--help", "--version", "seven letters",
                             "64 a wrong", "74 FILE cannot be read or written"}) {
        EXPECT_THAT(run.out, HasSubstr(text));
    }
}

TEST(PasswdCommandLine, WrongArgumentsAreRefusedWithTheUsageOnStandardErrorAndStatus64) {
    struct Refused {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The last three cases cover both spellings of --update: a missing name and an empty one get
    // the same message, and one use of each spelling counts as giving the option twice.
    const Refused cases[] = {
        {{"--bogus"}, "unknown argument \"--bogus\""},
        {{"-b"}, "unknown argument \"-b\""},
        {{"--batch", "kestrune.conf"}, "unknown argument \"kestrune.conf\""},
        {{"--update"}, "--update needs the name of a settings file"},
        {{"--update="}, "--update needs the name of a settings file"},
        {{"--update", "a", "--update=b"}, "--update may be given only once"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        Captured run = run_captured(passwd, c.arguments, {.input = "FALCONS\n"});
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.status, 64);
        EXPECT_THAT(run.out, IsEmpty());
        // Compares all of standard error, so any further output, such as a prompt, fails the test.
        EXPECT_EQ(run.err, "kestrune-passwd: " + c.message + "\n" + usage);
    }
}

// ---- The word from standard input ----------------------------------------------

const std::string not_a_word = "the access word must be seven letters A to Z";

TEST(PasswdBatch, PrintsTheLineForTheFirstLineOfInputOrRefusesWithStatus1) {
    struct BatchWord {
        std::string input;
        std::optional<std::string> word;  // the word of the line printed; nothing: refused
        std::string error;                // standard error when refused
    };
    // Small letters, a "\r\n" line end, a missing line end and further lines are accepted. A word
    // of eight letters is refused, not cut to seven, a leading space is not skipped, and the digit
    // 0 does not pass for the letter O. Empty input has a message of its own.
    const BatchWord cases[] = {
        {"FALCONS\n", "FALCONS", ""},
        {"falcons\n", "FALCONS", ""},
        {"FALCONS\r\n", "FALCONS", ""},
        {"FALCONS", "FALCONS", ""},
        {"FALCONS\nGOSHAWK\n", "FALCONS", ""},
        {"FALCON\n", std::nullopt, not_a_word},
        {"FALCONSS\n", std::nullopt, not_a_word},
        {"FALC0NS\n", std::nullopt, not_a_word},
        {" FALCONS\n", std::nullopt, not_a_word},
        {"", std::nullopt, "no access word on standard input"},
    };
    for (const BatchWord& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        Captured run = run_captured(passwd, {"--batch"}, {.input = c.input});
        ASSERT_TRUE(run.exited);
        if (c.word) {
            EXPECT_EQ(run.status, 0);
            // Checked first because without_line_end returns text without a line end unchanged, so
            // a missing one would otherwise go unnoticed.
            ASSERT_THAT(run.out, EndsWith("\n"));
            expect_line_for(without_line_end(run.out), *c.word);
            EXPECT_THAT(run.err, IsEmpty());
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_THAT(run.out, IsEmpty());
            EXPECT_EQ(run.err, "kestrune-passwd: " + c.error + "\n");
        }
    }
}

// ---- The word typed on the terminal --------------------------------------------

e2e::SessionOptions passwd_options(std::vector<std::string> arguments = {}) {
    e2e::SessionOptions options;
    options.program = passwd;
    options.arguments = std::move(arguments);
    return options;
}

// Waits for a prompt on `row` with the cursor after it.
bool wait_for_prompt(e2e::PtySession& s, int row, const std::string& prompt) {
    // Needs the cursor as well as the text, so that keys are sent only once the whole prompt is
    // out. Columns count from 1: the first prompt has 40 characters, so the cursor must stand in
    // column 41. Trim::keep preserves the prompt's last space for the comparison.
    return s.wait_until([&] {
        return s.row_text(row, e2e::Trim::keep).starts_with(prompt) && s.cursor().row == row &&
               s.cursor().column == static_cast<int>(prompt.size()) + 1;
    });
}

// The two entries are compared as the gate compares: the word in capitals
// and the word in small letters are the same word.
TEST(PasswdTerminal, AsksTwiceWithoutEchoAndPrintsTheLine) {
    const std::pair<const char*, const char*> entries[] = {
        {"falcons\r", "falcons\r"},
        {"falcons\r", "FALCONS\r"},
        {"FALCONS\r", "falcons\r"},
    };
    for (const auto& [first, second] : entries) {
        SCOPED_TRACE(::testing::PrintToString(std::string(first) + " " + second));
        // A new terminal for each pair, so the rows start again from 1.
        e2e::PtySession s(passwd_options());
        ASSERT_TRUE(wait_for_prompt(s, 1, first_prompt)) << s.screen_dump();
        s.send(first);
        ASSERT_TRUE(wait_for_prompt(s, 2, second_prompt)) << s.screen_dump();
        // The row is compared whole: had the terminal echoed the word, it would follow the prompt
        // here.
        EXPECT_EQ(s.row_text(1), first_prompt.substr(0, first_prompt.size() - 1)) << "echoed";
        s.send(second);
        std::optional<e2e::ExitStatus> status = s.wait_for_exit();
        ASSERT_TRUE(status) << s.screen_dump();
        EXPECT_TRUE(status->exited && status->code == 0) << e2e::describe(*status);
        EXPECT_EQ(s.row_text(2), second_prompt.substr(0, second_prompt.size() - 1));
        // The line is longer than the terminal's 80 columns and wraps.
        expect_line_for(s.row_text(3, e2e::Trim::keep) + s.row_text(4), "FALCONS");
        EXPECT_EQ(s.row_text(5), "");
        EXPECT_THAT(e2e::settings_differences(s.settings_at_start(), s.current_settings()),
                    IsEmpty());
    }
}

TEST(PasswdTerminal, RefusesWithStatus1NoLineAndTheEchoBack) {
    struct TypedRefusal {
        const char* name;
        std::string first;                  // keys at the first prompt
        std::optional<std::string> second;  // keys at the second, when it comes
        std::string message;
    };
    // GOSHAWK is a valid word itself, so only the comparison can refuse it. FALCON is refused
    // right after the first entry. "\x04" is Ctrl-D, which on an empty line ends the input without
    // a word.
    const TypedRefusal cases[] = {
        {"entries differ", "FALCONS\r", "GOSHAWK\r", "the two entries differ"},
        {"too short", "FALCON\r", std::nullopt, not_a_word},
        {"nothing typed", "\x04", std::nullopt, "no access word was typed"},
        {"nothing typed again", "FALCONS\r", "\x04", "the access word was not typed again"},
    };
    for (const TypedRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::PtySession s(passwd_options());
        ASSERT_TRUE(wait_for_prompt(s, 1, first_prompt)) << s.screen_dump();
        s.send(c.first);
        if (c.second) {
            ASSERT_TRUE(wait_for_prompt(s, 2, second_prompt)) << s.screen_dump();
            s.send(*c.second);
        }
        std::optional<e2e::ExitStatus> status = s.wait_for_exit();
        ASSERT_TRUE(status) << s.screen_dump();
        EXPECT_TRUE(status->exited && status->code == 1) << e2e::describe(*status);
        EXPECT_TRUE(s.screen_contains("kestrune-passwd: " + c.message)) << s.screen_dump();
        EXPECT_FALSE(s.screen_contains("access_word_hash")) << s.screen_dump();
        // Without a second entry the tool must have stopped at the first, so the second prompt may
        // not appear at all.
        if (!c.second) {
            EXPECT_FALSE(s.screen_contains(second_prompt)) << s.screen_dump();
        }
        EXPECT_THAT(e2e::settings_differences(s.settings_at_start(), s.current_settings()),
                    IsEmpty());
    }
}

// A word typed before the prompt was shown went to the screen by the
// terminal's echo: it is dropped, never taken as the first entry. The tool is
// started by a shell that waits on a FIFO, so that the word is surely in the
// terminal's input before the tool turns echo off.
TEST(PasswdTerminal, AWordTypedBeforeThePromptIsDropped) {
    e2e::TempDir dir;
    const fs::path go = dir.path() / "go";
    ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
    e2e::SessionOptions options;
    options.program = "/bin/sh";
    // sh -c takes the arguments after the script as $0 and $1, here the FIFO and the tool. exec
    // puts the tool in the shell's place, so the exit status seen below is the tool's.
    options.arguments = {"-c", "read -r _ < \"$0\" && exec \"$1\"", go.string(), passwd};
    e2e::PtySession s(options);
    // Differs from the word typed later: if it were taken as the first entry, "falcons" would not
    // match it and the run could not end with status 0.
    s.send("GOSHAWK\r");
    ASSERT_TRUE(s.wait_for_screen_containing("GOSHAWK")) << "not echoed\n" << s.screen_dump();
    // Opening the FIFO to write waits for the shell to open it to read. The temporary stream
    // closes at the end of the statement, which sends the line and lets the shell go on.
    std::ofstream(go) << "go\n";
    const std::string shown_prompt = first_prompt.substr(0, first_prompt.size() - 1);
    ASSERT_TRUE(s.wait_for_screen_containing(shown_prompt)) << s.screen_dump();
    // The echoed word has already used part of the screen, so the row is taken from the cursor and
    // later rows are counted from it.
    const int row = s.cursor().row;
    EXPECT_TRUE(s.row_text(row, e2e::Trim::keep).starts_with(first_prompt)) << s.screen_dump();
    EXPECT_EQ(s.cursor().column, static_cast<int>(first_prompt.size()) + 1) << s.screen_dump();
    s.send("falcons\r");
    ASSERT_TRUE(wait_for_prompt(s, row + 1, second_prompt)) << s.screen_dump();
    s.send("falcons\r");
    std::optional<e2e::ExitStatus> status = s.wait_for_exit();
    ASSERT_TRUE(status) << s.screen_dump();
    EXPECT_TRUE(status->exited && status->code == 0) << e2e::describe(*status) << "\n"
                                                     << s.screen_dump();
    expect_line_for(s.row_text(row + 2, e2e::Trim::keep) + s.row_text(row + 3), "FALCONS");
}

TEST(PasswdTerminal, CtrlCAtThePromptGivesTheEchoBack) {
    e2e::PtySession s(passwd_options());
    ASSERT_TRUE(wait_for_prompt(s, 1, first_prompt)) << s.screen_dump();
    s.send("FAL\x03");
    std::optional<e2e::ExitStatus> status = s.wait_for_exit();
    ASSERT_TRUE(status) << s.screen_dump();
    // The tool must end by the signal itself, not with an exit status, and still restore the
    // terminal first. Simply dying at Ctrl-C would leave the echo off and fail the last check;
    // catching the signal and exiting would fail this one.
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, SIGINT);
    EXPECT_THAT(e2e::settings_differences(s.settings_at_start(), s.current_settings()), IsEmpty());
}

}  // namespace
}  // namespace kestrune::app_test
