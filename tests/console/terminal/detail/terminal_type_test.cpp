// Which terminal types the program refuses, and the line that says why:
// TERM unset, empty or dumb, generic entries, and entries that cannot address
// the cursor, print on paper or read other sequences than the screen's ANSI
// ones. Names terminfo does not know keep the built-in sequences. And what
// the renderer takes of a terminal: the shifts of a row's cells its entry
// lists, tmux's inserts and GNU screen's erases.
#include "console/terminal/detail/terminal_type.h"

#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/screen/character_shift.h"
#include "console/screen/emulated_terminal.h"
#include "support/key_notation.h"
#include "support/terminfo_entries.h"
#include "support/terminfo_lookup.h"

namespace kestrune {
namespace {

constexpr const char* needs = ", which the 80x25 screen needs";
constexpr const char* other_cup =
    "its cursor addressing (cup in its terminfo entry) is not the ANSI CSI row;column H";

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
        {"",
         std::string("TERM is empty, so the terminal is not known to address the cursor") + needs},
        {"dumb", std::string("TERM=dumb: the terminal cannot address the cursor") + needs},
        {"kt-nocup",
         std::string(
             "TERM=kt-nocup: the terminal cannot address the cursor (no cup in its terminfo "
             "entry)") +
             needs},
        {"kt-hardcopy",
         "TERM=kt-hardcopy: a hardcopy terminal (hc in its terminfo entry) cannot show the "
         "80x25 screen"},
        {"kt-generic",
         std::string("TERM=kt-generic: the terminfo entry is a generic one (gn), so the terminal "
                     "is not known to address the cursor") +
             needs},
        {"kt-vt52", std::string("TERM=kt-vt52: ") + other_cup + needs},
        {"kt-zero-based", std::string("TERM=kt-zero-based: ") + other_cup + needs},
        {"kt-el-other",
         std::string("TERM=kt-el-other: its erase to the end of the line (el in its terminfo "
                     "entry) is not the ANSI CSI K") +
             needs},
        {"kt-ed-other",
         std::string("TERM=kt-ed-other: its erase to the end of the screen (ed in its terminfo "
                     "entry) is not the ANSI CSI J") +
             needs},
        {"kt-addressable", std::nullopt},
        // The ANSI sequences spelled otherwise: the 8-bit CSI, HVP, delays.
        {"kt-8bit", std::nullopt},
        {"kt-hvp", std::nullopt},
        {"kt-padded", std::nullopt},
        // Unknown to terminfo: drawn with the built-in sequences, as before.
        {"kt-no-such-terminal", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term ? c.term : "(unset)");
        EXPECT_EQ(terminal_type_fault(c.term), c.fault);
    }
}

// The terminals the program is used on are found in the system's terminfo
// (TERMINFO only adds a directory in front of it) and driven; those of the
// system's entries that address the cursor otherwise, and its generic
// entries, are refused.
TEST_F(TerminalType, TheSystemsEntries) {
    for (const char* term : {"xterm-256color", "xterm",         "linux",
                             "screen",         "tmux-256color", "vt100",
                             "kitty",          "alacritty",     "st",
                             "rxvt-unicode",   "putty",         "konsole",
                             "gnome",          "vte",           "ms-terminal",
                             "mintty",         "eterm-color",   "screen-256color",
                             "tmux",           "vt220",         "ansi",
                             "cygwin",         "sun",           "hurd",
                             "xterm-mono",     "vt220-8bit",    "xterm-8bit"}) {
        SCOPED_TRACE(term);
        ASSERT_TRUE(testing_terminfo::has_entry(term)) << "no such entry in the system's terminfo";
        EXPECT_EQ(terminal_type_fault(term), std::nullopt);
    }
    for (const char* term : {"vt52", "adm3a", "wy50", "h19", "tvi925"}) {
        EXPECT_EQ(terminal_type_fault(term),
                  "TERM=" + std::string(term) + ": " + other_cup + needs);
    }
    for (const char* term : {"unknown", "ibm327x"}) {
        EXPECT_EQ(terminal_type_fault(term),
                  "TERM=" + std::string(term) +
                      ": the terminfo entry is a generic one (gn), so the terminal is not known "
                      "to address the cursor" +
                      needs);
    }
}

// The shifts of a row's cells: those the entry lists in the renderer's ANSI
// form, by any count (ich, dch) or one cell at a time (ich1, dch1), inserts
// in the insert mode (smir, rmir) where it has no ich or ich1; by the name
// where terminfo does not know it.
TEST_F(TerminalType, ShiftsFromTheEntry) {
    const CharacterShifts any = any_character_shifts;
    const CharacterShifts none{};
    const CharacterShifts insert_mode{screen_columns, screen_columns, false, true};
    struct Case {
        const char* term;
        CharacterShifts shifts;
    };
    const Case cases[] = {
        {"kt-shifts", any},
        {"kt-8bit", any},
        {"kt-single-shifts", {1, 1, false, false}},
        {"kt-insert-mode", insert_mode},
        {"kt-other-shifts", none},
        {"kt-addressable", none},
        // Unknown to terminfo: by the name, as before.
        {"kt-no-such-terminal", any},
        {"vt100-kt-no-such-terminal", none},
        // The system's entries: VT100 relatives without the sequences, and
        // the VT520 family with them, whatever the name begins with.
        {"vt100", none},
        {"vt125", none},
        {"vt131", none},
        {"ms-vt100", none},
        {"dec-vt100", none},
        {"vt520", any},
        {"vt525", any},
        {"vt220", any},
        {"xterm-256color", any},
        {"linux", any},
        // Deletes, and inserts only in their insert mode (smir, rmir).
        {"vt102", {screen_columns, 1, false, true}},
        {"putty", insert_mode},
        {"konsole", insert_mode},
        {"gnome-256color", insert_mode},
        {"xterm-mono", insert_mode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        EXPECT_EQ(terminal_traits(c.term, nullptr, nullptr).shifts, c.shifts);
    }
}

// tmux 3.3a blanks only the cells an insert moved; GNU screen erases in the
// default colours unless its bce option is on. Each is told by the variable
// it sets in the programs it runs (TMUX, STY), tmux also by TERM.
TEST_F(TerminalType, TmuxAndGnuScreenOnTheWay) {
    struct Case {
        const char* term;
        const char* sty;
        const char* tmux;
        bool tmux_inserts;
        bool erase_paints_background;
    };
    const char* sty = "4242.pts-1.host";
    const char* tmux = "/tmp/tmux-0/default,4242,0";
    const Case cases[] = {
        {"xterm-256color", nullptr, nullptr, false, true},
        {"screen", nullptr, nullptr, false, true},
        {"tmux-256color", nullptr, tmux, true, true},
        {"screen-256color", nullptr, tmux, true, true},
        // tmux over ssh: TMUX is not passed on, TERM still says it.
        {"tmux-256color", nullptr, nullptr, true, true},
        {"screen", sty, nullptr, false, false},
        // GNU screen inside tmux, and with a screenrc that sets another TERM.
        {"screen", sty, tmux, true, false},
        {"xterm-256color", sty, nullptr, false, false},
        {"kt-no-such-terminal", sty, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + (c.sty ? " STY" : "") + (c.tmux ? " TMUX" : ""));
        const TerminalTraits traits = terminal_traits(c.term, c.sty, c.tmux);
        EXPECT_EQ(traits.shifts.insert_blanks_only_moved_cells, c.tmux_inserts);
        EXPECT_EQ(traits.erase_paints_background, c.erase_paints_background);
    }
}

// What the renderer takes of GNU screen on the way, shown on a terminal that
// erases in its default colours as GNU screen without bce does: the menu
// after a screen of text, every blank in the mode's colours.
TEST_F(TerminalType, GnuScreenOnTheWayShowsTheBlanksInTheModesColours) {
    struct Case {
        const char* name;
        const char* term;
        const char* tmux;
    };
    const Case cases[] = {
        {"inside tmux", "screen", "/tmp/tmux-0/default,4242,0"},
        {"a screenrc's TERM", "xterm-256color", nullptr},
        {"TERM screen", "screen", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TerminalTraits traits = terminal_traits(c.term, "4242.pts-1.host", c.tmux);
        screen_test::Terminal terminal;
        terminal.quirks.erases_in_default_colours = true;
        RendererState renderer;
        renderer.terminal.erase_paints_background = traits.erase_paints_background;
        renderer.terminal.shifts = character_shifts_on_width(traits.shifts, screen_columns);
        ScreenState screen;
        set_screen_mode(screen, ScreenMode::text);
        for (int row = 1; row <= 20; ++row) print_line(screen, std::string(70, 'T'));
        std::string out = terminal_setup_sequence();
        render_screen(renderer, screen, out);
        clear_screen(screen);
        print_line(screen, "SCRAMBLE (1) or UNSCRAMBLE (2) or Exit (3) ");
        print_text(screen, "? ");
        screen.cursor_visible = true;
        render_screen(renderer, screen, out);
        terminal.feed(out);
        EXPECT_EQ(screen_test::differences(terminal, screen), "");
    }
}

// The keys line entry knows, as the entry spells them: its CSI and SS3
// sequences in the order of the plain keys, then their Ctrl forms, the
// first capability that gives some bytes keeping them. Ctrl-Up and
// Ctrl-Down are other keys, not Up and Down.
TEST_F(TerminalType, KeysAsTheEntrySpellsThem) {
    auto listed = [](const char* term) {
        std::vector<std::string> out;
        for (const EntryKey& key : terminfo_entry_keys(term)) {
            out.push_back(key.bytes.substr(1) + "=" + key_name(key.key));
        }
        return out;
    };
    const std::vector<std::string> putty_keys = {
        "OD=<left>",    "OC=<right>", "OA=<up>",    "OB=<down>", "[1~=<home>",
        "[4~=<end>",    "[2~=<ins>",  "[3~=<del>",  "[11~=<f1>", "[D=<c-left>",
        "[C=<c-right>", "[A=<other>", "[B=<other>",
    };
    EXPECT_EQ(listed("kt-putty-keys"), putty_keys);
    // An entry without keys, a name terminfo does not know, no name.
    EXPECT_EQ(listed("kt-addressable"), std::vector<std::string>{});
    EXPECT_EQ(listed("kt-not-installed"), std::vector<std::string>{});
    EXPECT_EQ(listed(""), std::vector<std::string>{});
    EXPECT_EQ(listed(nullptr), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrune
