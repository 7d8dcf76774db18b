// The modes the console sets in the terminal for the run and gives back: per
// terminal, what the start sends, whether the cursor's shape is asked, and
// what the hand-back sends for the cursor shape and colour reported or not.
#include "console/terminal/detail/terminal_modes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/terminal/detail/terminal_type.h"
#include "tests/support/escaped.h"

namespace kestrune {
namespace {

using testing::escaped;

// OSC 12 sets the cursor's colour, and the BEL at the end closes the string. Every row that
// expects it has it last in the start sequence, after the keypad string if there is one.
constexpr const char* colour_on = "\x1b]12;rgb:aa/aa/aa\a";
// OSC 112 returns the cursor to the terminal's default colour. It is expected where no colour was
// reported, except on the Linux console; a reported colour is set again with OSC 12 instead.
constexpr const char* colour_back = "\x1b]112\a";
// Three requests in one string: OSC 12 with a question mark for the cursor's colour, DECRQSS for
// the cursor's shape (the setting that ends in space and q), and last the primary device
// attributes, CSI c.
constexpr const char* question = "\x1b]12;?\a\x1bP$q q\x1b\\\x1b[c";

// Rows fill this by position, so a change in the field order changes what each row means. A names
// value with only the TERM string leaves its two flags at their defaults; the rows for GNU screen
// set the first flag, those for tmux the second.
struct ModesCase {
    const char* name;
    TerminalNames names;
    KeypadStrings keypad;
    std::string start;
    // Empty means that nothing may be asked. In the table below the bare word question is the
    // constant above, not this field.
    std::string question;
    // The number goes straight into CSI n space q: 4 gives "\x1b[4 q". Without a report 0 is
    // expected, but 2 for rxvt-unicode.
    std::optional<int> reported_style;
    std::optional<std::string> reported_colour;
    // The order is part of the expectation: shape, then colour, then the keypad's local string.
    // For xterm with style 2 that is "\x1b[2 q", "\x1b]112\a", "\x1b[?1l\x1b>".
    std::string hand_back;
};

TEST(TerminalModes, WhatTheStartSendsAndTheHandBackGivesBack) {
    const KeypadStrings xterm_keypad{"\x1b[?1h\x1b=", "\x1b[?1l\x1b>"};
    // The constants are wrapped in std::string because a literal and a const char* are both
    // pointers and cannot be joined with +.
    const ModesCase cases[] = {
        {"xterm: its reported steady block back",
         {"xterm-256color"},
         xterm_keypad,
         "\x1b[?1h\x1b=" + std::string(colour_on),
         question,
         2,
         std::nullopt,
         "\x1b[2 q" + std::string(colour_back) + "\x1b[?1l\x1b>"},
        {"st: a reported steady underline and colour back (st takes no OSC 112)",
         {"st-256color"},
         xterm_keypad,
         "\x1b[?1h\x1b=" + std::string(colour_on),
         question,
         4,
         "rgb:cccc/cccc/cccc",
         "\x1b[4 q\x1b]12;rgb:cccc/cccc/cccc\a\x1b[?1l\x1b>"},
        {"no answer: the shape the user's terminal is set to",
         {"vte-256color"},
         xterm_keypad,
         "\x1b[?1h\x1b=" + std::string(colour_on),
         question,
         std::nullopt,
         std::nullopt,
         "\x1b[0 q" + std::string(colour_back) + "\x1b[?1l\x1b>"},
        {"rxvt-unicode: its keypad strings, and its default steady block when it does not say",
         {"rxvt-unicode-256color"},
         {"\x1b=", "\x1b>"},
         "\x1b=" + std::string(colour_on),
         question,
         std::nullopt,
         std::nullopt,
         "\x1b[2 q" + std::string(colour_back) + "\x1b>"},
        {"rxvt-unicode: a shape it says is given back",
         {"rxvt-unicode"},
         {"\x1b=", "\x1b>"},
         "\x1b=" + std::string(colour_on),
         question,
         3,
         std::nullopt,
         "\x1b[3 q" + std::string(colour_back) + "\x1b>"},
        {"a name terminfo does not know: no keypad strings",
         {"no-such-terminal"},
         {},
         colour_on,
         question,
         1,
         std::nullopt,
         "\x1b[1 q" + std::string(colour_back)},
        {"tmux: asked, and answers for itself",
         {"tmux-256color", false, true},
         xterm_keypad,
         "\x1b[?1h\x1b=" + std::string(colour_on),
         question,
         std::nullopt,
         std::nullopt,
         "\x1b[0 q" + std::string(colour_back) + "\x1b[?1l\x1b>"},
        {"tmux with TERM screen",
         {"screen-256color", false, true},
         xterm_keypad,
         "\x1b[?1h\x1b=" + std::string(colour_on),
         question,
         std::nullopt,
         std::nullopt,
         "\x1b[0 q" + std::string(colour_back) + "\x1b[?1l\x1b>"},
        {"GNU screen: not asked, it would show the question outside",
         {"screen-256color", true, false},
         xterm_keypad,
         "\x1b[?1h\x1b=" + std::string(colour_on),
         "",
         std::nullopt,
         std::nullopt,
         "\x1b[0 q" + std::string(colour_back) + "\x1b[?1l\x1b>"},
        {"GNU screen without STY (over ssh)",
         {"screen", false, false},
         xterm_keypad,
         "\x1b[?1h\x1b=" + std::string(colour_on),
         "",
         std::nullopt,
         std::nullopt,
         "\x1b[0 q" + std::string(colour_back) + "\x1b[?1l\x1b>"},
        {"GNU screen whatever TERM says",
         {"xterm-256color", true, false},
         xterm_keypad,
         "\x1b[?1h\x1b=" + std::string(colour_on),
         "",
         std::nullopt,
         std::nullopt,
         "\x1b[0 q" + std::string(colour_back) + "\x1b[?1l\x1b>"},
        {"the Linux console: no strings, which it would show as text",
         {"linux"},
         {},
         "",
         "",
         std::nullopt,
         std::nullopt,
         "\x1b[?0c"},
    };
    for (const ModesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One modes value serves all three checks, so the hand-back is tested against the same
        // modes that produced the start and the question.
        const TerminalModes modes = terminal_modes(c.names, c.keypad);
        EXPECT_EQ(escaped(modes_start_sequence(modes)), escaped(c.start));
        EXPECT_EQ(escaped(terminal_questions(modes)), escaped(c.question));
        // Made anew for each row, so that a shape or colour reported in one cannot carry over into
        // the next.
        TerminalReports reported;
        reported.cursor_style = c.reported_style;
        reported.cursor_colour = c.reported_colour;
        EXPECT_EQ(escaped(modes_hand_back_sequence(modes, reported)), escaped(c.hand_back));
    }
}

// The keypad strings come from the installed terminfo entries; the families
// that put their keypad in transmit mode differ in how.
TEST(TerminalModes, KeypadStringsFromTerminfo) {
    struct Case {
        const char* term;
        // An empty pair of braces expects both strings empty, and both are compared.
        KeypadStrings keypad;
    };
    // The first three rows need their entries installed: a name that is not found gives empty
    // strings, so a missing entry fails the row instead of skipping it.
    const Case cases[] = {
        {"xterm-256color", {"\x1b[?1h\x1b=", "\x1b[?1l\x1b>"}},
        {"st-256color", {"\x1b[?1h\x1b=", "\x1b[?1l\x1b>"}},
        {"rxvt-unicode-256color", {"\x1b=", "\x1b>"}},
        {"linux", {}},
        {"no-such-terminal", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const KeypadStrings keypad = terminfo_keypad_strings(c.term);
        EXPECT_EQ(escaped(keypad.transmit), escaped(c.keypad.transmit));
        EXPECT_EQ(escaped(keypad.local), escaped(c.keypad.local));
    }
    // A null name counts as no terminal and must not be dereferenced; only the transmit string is
    // checked for it.
    EXPECT_EQ(terminfo_keypad_strings(nullptr).transmit, "");
}

}  // namespace
}  // namespace kestrune
