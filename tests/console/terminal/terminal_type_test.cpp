// Which terminal types the program refuses, and the line that says why:
// TERM unset or dumb, and entries that cannot address the cursor or print
// on paper. Names terminfo does not know keep the built-in sequences.
#include "console/terminal/terminal_type.h"

#include <stdlib.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/terminfo_entries.h"

namespace kestrune {
namespace {

constexpr const char* needs = ", which the 80x25 screen needs";

class TerminalType : public ::testing::Test {
  protected:
    void SetUp() override { setenv("TERMINFO", entries_.directory().c_str(), 1); }
    void TearDown() override { unsetenv("TERMINFO"); }

    testing::TestTerminfo entries_;
};

TEST_F(TerminalType, RefusedWithTheLineThatNamesTermAndWhatItLacks) {
    struct Case {
        const char* term;  // nullptr: TERM is not set
        std::optional<std::string> fault;
    };
    const Case cases[] = {
        {nullptr,
         std::string("TERM is not set, so the terminal is not known to address the cursor") +
             needs},
        {"", std::string("TERM is not set, so the terminal is not known to address the cursor") +
                 needs},
        {"dumb", std::string("TERM=dumb: the terminal cannot address the cursor") + needs},
        {"kt-nocup",
         std::string(
             "TERM=kt-nocup: the terminal cannot address the cursor (no cup in its terminfo "
             "entry)") +
             needs},
        {"kt-hardcopy",
         "TERM=kt-hardcopy: a hardcopy terminal (hc in its terminfo entry) cannot show the "
         "80x25 screen"},
        {"kt-addressable", std::nullopt},
        // Unknown to terminfo: drawn with the built-in sequences, as before.
        {"kt-no-such-terminal", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term ? c.term : "(unset)");
        EXPECT_EQ(terminal_type_fault(c.term), c.fault);
    }
}

// The terminals the program is used on are found in the system's terminfo
// (TERMINFO only adds a directory in front of it) and driven.
TEST_F(TerminalType, TheUsualTerminalsAreDriven) {
    for (const char* term :
         {"xterm-256color", "xterm", "linux", "screen", "tmux-256color", "vt100"}) {
        SCOPED_TRACE(term);
        EXPECT_EQ(terminal_type_fault(term), std::nullopt);
    }
}

}  // namespace
}  // namespace kestrune
