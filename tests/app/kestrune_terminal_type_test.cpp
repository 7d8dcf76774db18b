// Terminals kestrune cannot drive: TERM unset, empty or dumb, or a terminfo
// entry that is generic, has no cursor addressing or another than the ANSI
// one, or is marked hardcopy. On such a terminal the one
// line on standard error is all the program writes, with status 69
// (EX_UNAVAILABLE), and the terminal's settings are never changed. Every
// terminal that can address its cursor is driven, names terminfo does not
// know included, and a run with no terminal at all is not refused.
#include <stdlib.h>

#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/run_captured.h"
#include "e2e/kestrune_fixture.h"
#include "support/terminfo_entries.h"

namespace kestrune::app_test {
namespace {

using ::testing::IsEmpty;

constexpr int unavailable_status = 69;

// TERM and the test's terminfo directory for a session; term nullptr: unset.
e2e::SessionOptions options_for(const char* term, const testing::TestTerminfo& entries) {
    e2e::SessionOptions options = e2e::kestrune_options();
    options.term = "";
    options.environment = {"TERMINFO=" + entries.directory().string(),
                           term ? "TERM=" + std::string(term) : std::string("TERM")};
    return options;
}

TEST(KestruneTerminalType, RefusedWithOneLineAndNothingSentToTheTerminal) {
    const testing::TestTerminfo entries;
    struct Case {
        const char* term;
        std::string line;
    };
    const std::string needs = ", which the 80x25 screen needs";
    const Case cases[] = {
        {nullptr, "TERM is not set, so the terminal is not known to address the cursor" + needs},
        {"", "TERM is empty, so the terminal is not known to address the cursor" + needs},
        {"dumb", "TERM=dumb: the terminal cannot address the cursor" + needs},
        {"kt-generic",
         "TERM=kt-generic: the terminfo entry is a generic one (gn), so the terminal is not "
         "known to address the cursor" +
             needs},
        {"kt-vt52",
         "TERM=kt-vt52: its cursor addressing (cup in its terminfo entry) is not the ANSI CSI "
         "row;column H" +
             needs},
        {"kt-nocup",
         "TERM=kt-nocup: the terminal cannot address the cursor (no cup in its terminfo entry)" +
             needs},
        {"kt-hardcopy",
         "TERM=kt-hardcopy: a hardcopy terminal (hc in its terminfo entry) cannot show the 80x25 "
         "screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term ? c.term : "(unset)");
        e2e::PtySession s(options_for(c.term, entries));
        std::optional<e2e::ExitStatus> status = s.wait_for_exit();
        ASSERT_TRUE(status) << s.screen_dump();
        EXPECT_TRUE(status->exited && status->code == unavailable_status) << describe(*status);
        // Standard error is the terminal; its output post-processing makes
        // the line end CR LF.
        EXPECT_EQ(s.raw_output(), "kestrune: " + c.line + "\r\n") << s.raw_output_escaped();
        EXPECT_THAT(e2e::settings_differences(s.settings_at_start(), s.current_settings()),
                    IsEmpty());
    }
}

TEST(KestruneTerminalType, TerminalsThatAddressTheCursorAreDriven) {
    const testing::TestTerminfo entries;
    for (const char* term : {"kt-addressable", "xterm-256color", "kt-no-such-terminal"}) {
        SCOPED_TRACE(term);
        e2e::PtySession s(options_for(term, entries));
        EXPECT_TRUE(s.wait_for_text_at(9, 23, e2e::title_text)) << s.screen_dump();
        EXPECT_FALSE(s.has_exited());
    }
}

// Sets TERM for the programs the test starts, and puts it back.
class ScopedTerm {
  public:
    explicit ScopedTerm(const char* value) {
        if (const char* old = std::getenv("TERM")) saved_ = old;
        setenv("TERM", value, 1);
    }
    ~ScopedTerm() {
        if (saved_) {
            setenv("TERM", saved_->c_str(), 1);
        } else {
            unsetenv("TERM");
        }
    }
    ScopedTerm(const ScopedTerm&) = delete;
    ScopedTerm& operator=(const ScopedTerm&) = delete;

  private:
    std::optional<std::string> saved_;
};

// Without a terminal the screen goes nowhere, so TERM does not matter: the
// run goes on as before, through the title's and the gate's pauses (their
// full time, as input from a pipe brings no key presses) to the end of its
// empty input, which ends it quietly with status 0.
TEST(KestruneTerminalType, ARunWithoutATerminalIsNotRefused) {
    const ScopedTerm dumb("dumb");
    RunOptions options;
    options.without_terminal = true;
    options.timeout = std::chrono::seconds(30);
    Captured run = run_captured(e2e::plain_installation().program(), {}, options);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.err, IsEmpty());
}

}  // namespace
}  // namespace kestrune::app_test
