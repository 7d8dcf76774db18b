/*
 * Checks how keystrokes change a line buffer, made of text, a cursor and an insert flag, and which
 * outcome the editor reports for a key. Table rows hold keys in a written notation; check() hands
 * them to apply_keys(), which parses them, runs them one after another through edit_line() and
 * returns the final line with its outcomes, and check() compares that with the row. Two further
 * tables look at single keys, for their outcome and their effect on insert mode. The last two
 * tests call put_characters() and is_typing_key() directly. Rows share no state, since a row
 * starts from its own buffer.
 */
#include "console/keyboard/line_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/key_notation.h"

namespace kestrune {
namespace {

// Result of replaying a key string: the line after the last key, plus what was reported on the
// way. The member order matters, because apply_keys() fills it by position.
struct Edited {
    LineBuffer line;
    std::vector<EditOutcome> outcomes;  // one per key
    int beeps = 0;
};

// Applies the keys, written in the key notation, to a copy of start.
Edited apply_keys(const std::string& notation, LineBuffer start = {}) {
    Edited edited{std::move(start), {}, 0};
    for (const Keystroke& key : parse_keys(notation)) {
        // Edits the line in place, so the next key sees the text, cursor and mode this one left
        // behind.
        const EditOutcome outcome = edit_line(edited.line, key);
        edited.outcomes.push_back(outcome);
        if (outcome == EditOutcome::beep) ++edited.beeps;
    }
    return edited;
}

// One table row, filled by position. The two last members have defaults, so a row that gives a
// start line must also spell out its beeps, even when that is 0.
struct EditCase {
    std::string keys;
    std::string text;
    std::size_t cursor;
    bool insert_mode;
    int beeps = 0;
    LineBuffer start = {};
};

// Only the state after the last key is compared, so a row cannot tell which key beeped, just how
// many did. The EXPECT checks let later rows run after a mismatch, and the trace names the row
// that failed.
void check(const std::vector<EditCase>& cases) {
    for (const EditCase& c : cases) {
        SCOPED_TRACE("keys " + c.keys + " on [" + c.start.text + "]");
        const Edited edited = apply_keys(c.keys, c.start);
        EXPECT_EQ(edited.line.text, c.text);
        EXPECT_EQ(edited.line.cursor, c.cursor);
        EXPECT_EQ(edited.line.insert_mode, c.insert_mode);
        EXPECT_EQ(edited.beeps, c.beeps);
    }
}

std::string letters(std::size_t count) {
    return std::string(count, 'a');
}
// Builds a nearly full line directly, so that limit tests need not type hundreds of keys first.
LineBuffer line_of(std::size_t length, std::size_t cursor, bool insert_mode) {
    return LineBuffer{letters(length), cursor, insert_mode};
}

// In overwrite mode, typing past the end appends: WXYZ over ABC replaces three characters and adds
// the fourth. In the notation a literal < must be written <lt>, while a lone > stands for itself.
TEST(EditLine, TypingOverwritesOrInserts) {
    check({
        {"ABC", "ABC", 3, false},
        {"ABC<home>X", "XBC", 1, false},
        {"ABC<home>WXYZ", "WXYZ", 4, false},
        {"ABC<home><ins>XY", "XYABC", 2, true},
        {"ABC<left><ins>X", "ABXC", 3, true},
        // Insert, X, Left: Left ends insert mode, so Y overwrites the X.
        {"ABC<home><ins>X<left>Y", "YABC", 1, false},
        {"<ins>X<left>Y", "Y", 1, false},
        // Ctrl keys that type their own code.
        {"<c-a><c-d><c-o><c-p><c-q><c-s><c-v><c-w><c-x><c-y><c-z>",
         "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a", 11, false},
        {"<127><128><255>", "\x7f\x80\xff", 3, false},
        {"<lt>>", "<>", 2, false},
    });
}

// Backspace and Delete keep insert mode, while Esc, Ctrl-U, Ctrl-End and Ctrl-E end it. Ctrl-End
// cuts from the cursor on: ABCDE with the cursor at 3 becomes ABC. Deleting where there is nothing
// to delete is silent, as the expected beep count stays 0.
TEST(EditLine, DeletingAndErasing) {
    check({
        {"ABC<bs>", "AB", 2, false},
        {"ABC<left><bs>", "AC", 1, false},
        // At the start Backspace takes the character under the cursor.
        {"ABC<home><bs>", "BC", 0, false},
        {"<bs>", "", 0, false},
        {"<c-h>", "", 0, false},
        {"ABC<ins><bs>", "AB", 2, true},
        {"ABC<del>", "ABC", 3, false},
        {"ABC<home><del>", "BC", 0, false},
        {"ABC<left><left><ins><del>", "AC", 1, true},
        {"ABC<left><ins><esc>", "", 0, false},
        {"ABC<left><ins><c-u>", "", 0, false},
        {"ABCDE<left><left><ins><c-end>", "ABC", 3, false},
        {"ABCDE<left><left><ins><c-e>", "ABC", 3, false},
        {"ABC<ins><c-end>", "ABC", 3, false},
    });
}

// A move ends insert mode even when the cursor cannot go further, as with Left on an empty line.
// Left at the start does not beep.
TEST(EditLine, CursorMoves) {
    check({
        {"ABC<ins><home>", "ABC", 0, false},
        {"ABC<ins><c-k>", "ABC", 0, false},
        {"ABC<home><ins><end>", "ABC", 3, false},
        {"ABC<home><ins><c-n>", "ABC", 3, false},
        {"AB<ins><left>", "AB", 1, false},
        {"AB<c-]>", "AB", 1, false},
        {"A<left><left>", "A", 0, false},
        {"<ins><left>", "", 0, false},
        {"AB<home><ins><right>", "AB", 1, false},
        {"AB<home><c-\\>", "AB", 1, false},
        // Right at the end appends a space, as the space bar would.
        {"XY<right>Z", "XY Z", 4, false},
        {"XY<c-\\><c-\\>", "XY  ", 4, false},
        {"XY<ins><right>", "XY ", 3, false},
        {"<right>", " ", 1, false},
    });
}

// A move to the left stops at the start of a word: from 8, inside WORLD, it goes to 6, and from
// there it would go to the previous word. Without a further word the cursor lands at the start or
// the end of the line. The expected text with code 130 is split into two literals because C and D
// are hex digits and would otherwise be read as part of the escape.
TEST(EditLine, MovesByWords) {
    check({
        {"ONE TWO<c-left>", "ONE TWO", 4, false},
        {"ONE TWO<c-left><c-left>", "ONE TWO", 0, false},
        {"ONE TWO<c-b><c-b><c-b>", "ONE TWO", 0, false},
        {"ONE, TWO.. <c-left>", "ONE, TWO.. ", 5, false},
        {"HELLO WORLD<left><left><left><c-left>", "HELLO WORLD", 6, false},
        {"... <c-left>", "... ", 0, false},
        {"ONE  TWO<home><c-right>", "ONE  TWO", 5, false},
        {"ONE  TWO<home><c-right><c-right>", "ONE  TWO", 8, false},
        {"ONE  TWO<home><c-f><c-f><c-f>", "ONE  TWO", 8, false},
        {"HELLO WORLD<home><right><right><c-right>", "HELLO WORLD", 6, false},
        {"..x<home><c-right>", "..x", 2, false},
        {"... <home><c-right>", "... ", 4, false},
        // Digits belong to words; other characters, also codes above 127,
        // separate them.
        {"A1B2 C<home><c-right>", "A1B2 C", 5, false},
        {"AB<130>CD<c-left>",
         "AB\x82"
         "CD",
         3, false},
        {"A_B-C<c-left>", "A_B-C", 4, false},
        {"ONE TWO<ins><c-left>", "ONE TWO", 4, false},
        {"ONE TWO<home><ins><c-right>", "ONE TWO", 4, false},
    });
}

// Tab writes spaces by the current mode. In overwrite mode from column 1 it puts seven spaces over
// B to H, so the cursor is at 8 and X then replaces I. From column 8 it goes on to 16 and does not
// stay.
TEST(EditLine, TabReachesTheNextMultipleOfEight) {
    check({
        {"<tab>", std::string(8, ' '), 8, false},
        {"ABC<tab>", "ABC     ", 8, false},
        {"ABCDEFGH<tab>", "ABCDEFGH        ", 16, false},
        {"ABCDEFGHIJ<home><tab>", "        IJ", 8, false},
        {"ABCDEFGHIJ<home><right><tab>X", "A       XJ", 9, false},
        {"AB<home><ins><tab>", "        AB", 8, true},
        {"<c-i>", std::string(8, ' '), 8, false},
    });
}

// Ignored keys fall into two groups: some are silent, others beep, and the number at the end of a
// row counts the latter. Ctrl-J leaves the text alone but still ends insert mode.
TEST(EditLine, ModesAndKeysThatChangeNothing) {
    check({
        {"<ins>", "", 0, true},
        {"<ins><ins>", "", 0, false},
        {"<c-r>", "", 0, true},
        {"AB<ins><c-j>", "AB", 2, false},
        {"AB<ins><c-t>", "AB", 2, true},
        {"AB<ins><f1><f2><f5><f10><f11><f12>", "AB", 2, true},
        {"AB<ins><other>", "AB", 2, true},
        {"AB<left><ins><up><down><pgup><pgdn><c-home><c-pgup><c-pgdn><s-tab><c-2><a-x><s-f1>", "AB",
         1, true, 11},
        {"AB<left><ins><c-g><c-l><c-^><c-_><0>", "AB", 1, true, 5},
    });
}

// Tab from 250 aims for column 256, which is beyond the limit in either mode, so nothing is
// written. Inserting from 242 into 249 characters adds six and reaches exactly 255, which is
// allowed. Right at the end of a full line beeps, yet still ends insert mode.
TEST(EditLine, LineHoldsAtMost255Characters) {
    check({
        {letters(255), letters(255), 255, false},
        {letters(255) + "b", letters(255), 255, false, 1},
        {letters(255) + "bc", letters(255), 255, false, 2},
        // Overwriting never lengthens the line.
        {"<home>b", std::string("b").append(letters(254)), 1, false, 0, line_of(255, 255, false)},
        {"<home><ins>b", letters(255), 0, true, 1, line_of(255, 255, false)},
        {"<right>", letters(255), 255, false, 1, line_of(255, 255, true)},
        {"b", letters(254) + "b", 255, false, 0, line_of(254, 254, false)},
        // Tab's spaces are one group: all or nothing.
        {"<tab>", letters(254), 250, true, 1, line_of(254, 250, true)},
        {"<tab>", letters(254), 250, false, 1, line_of(254, 250, false)},
        {"<tab>", letters(240) + "        " + letters(6), 248, false, 0, line_of(254, 240, false)},
        {"<tab>", letters(242) + "      " + letters(7), 248, true, 0, line_of(249, 242, true)},
    });
}

// The edited outcome does not mean that the text changed: F3 and Left report it too. Enter ends
// insert mode, whereas a break request leaves it on.
TEST(EditLine, Outcomes) {
    struct Case {
        std::string key;
        EditOutcome outcome;
        bool insert_mode_after;  // starting in insert mode
    };
    // The elements name Case because a range-for cannot deduce a type from bare braces.
    for (const Case& c : {
             Case{"<enter>", EditOutcome::accept, false},
             Case{"<c-m>", EditOutcome::accept, false},
             Case{"<c-c>", EditOutcome::break_request, true},
             Case{"<c-t>", EditOutcome::toggle_legend, true},
             Case{"<up>", EditOutcome::beep, true},
             Case{"<c-g>", EditOutcome::beep, true},
             Case{"<other>", EditOutcome::edited, true},
             Case{"<f3>", EditOutcome::edited, true},
             Case{"<c-j>", EditOutcome::edited, false},
             Case{"X", EditOutcome::edited, true},
             Case{"<left>", EditOutcome::edited, false},
         }) {
        SCOPED_TRACE(c.key);
        const Edited edited = apply_keys(c.key, LineBuffer{"AB", 1, true});
        // Must stop the test on failure, since the next check reads the first outcome.
        ASSERT_EQ(edited.outcomes.size(), 1U);
        EXPECT_EQ(edited.outcomes[0], c.outcome);
        EXPECT_EQ(edited.line.insert_mode, c.insert_mode_after);
        EXPECT_EQ(edited.line.text, c.key == "X" ? "AXB" : "AB");
    }
}

// Both starting modes are needed: from insert mode off, a key that ends the mode looks the same as
// one that keeps it.
TEST(EditLine, EachKeyEndsKeepsOrSwitchesInsertMode) {
    enum Effect { ends, keeps, switches };
    struct Case {
        const char* keys;  // each key of the group has the same effect
        Effect effect;
    };
    const Case cases[] = {
        {"<enter><c-m><esc><c-u><c-end><c-e><c-j>", ends},
        {"<home><c-k><end><c-n><left><c-]><right><c-\\><c-left><c-b><c-right><c-f>", ends},
        {"<ins><c-r>", switches},
        {"X<c-a><c-z><bs><c-h><del><tab><c-i><c-t><c-c>", keeps},
        {"<f1><f2><f3><f4><f5><f6><f7><f8><f9><f10><f11><f12>", keeps},
        {"<up><down><pgup><pgdn><c-home><c-pgup><c-pgdn><s-tab><c-2><a-x><s-f1>", keeps},
        {"<0><c-g><c-l><c-^><c-_><other>", keeps},
    };
    for (const Case& c : cases) {
        for (const Keystroke& key : parse_keys(c.keys)) {
            for (bool insert_mode : {false, true}) {
                SCOPED_TRACE(key_name(key) + (insert_mode ? " in insert mode" : ""));
                // A fresh buffer per key and mode keeps the effects of one key from reaching the
                // next. The cursor sits between two characters, so moves and deletions have
                // something to act on either way.
                LineBuffer line{"AB", 1, insert_mode};
                edit_line(line, key);
                const bool expected = c.effect == ends       ? false
                                      : c.effect == switches ? !insert_mode
                                                             : insert_mode;
                EXPECT_EQ(line.insert_mode, expected);
            }
        }
    }
}

// GCC 12 at -O2 and above warns of uninitialised strings inside the
// temporaries of this table; they are initialised (a known false positive).
// clang has no such warning and would warn of the unknown name instead.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// What counts is the length afterwards, not the group's size. Overwriting 250 characters with 16
// from 239 ends at 255 and is taken; from 240 it would end at 256 and is refused. Six characters
// at 0 fit when overwriting but not when inserting, which would give 256. An empty group is taken
// and changes nothing.
TEST(PutCharacters, GroupIsTakenOrRefusedWhole) {
    struct Case {
        LineBuffer start;
        std::string group;
        bool taken;
        std::string text;
        std::size_t cursor;
    };
    const std::vector<Case> cases = {
        Case{{"ABC", 1, false}, "XYZW", true, "AXYZW", 5},
        Case{{"ABCDEF", 1, false}, "XY", true, "AXYDEF", 3},
        Case{{"ABC", 1, true}, "XY", true, "AXYBC", 3},
        Case{{"", 0, false}, "", true, "", 0},
        Case{line_of(250, 250, false), "12345", true, letters(250) + "12345", 255},
        Case{line_of(250, 250, false), "123456", false, letters(250), 250},
        Case{line_of(250, 240, false), "0123456789abcdef", false, letters(250), 240},
        Case{line_of(250, 239, false), "0123456789abcdef", true, letters(239) + "0123456789abcdef",
             255},
        Case{line_of(250, 0, true), "123456", false, letters(250), 0},
        Case{line_of(250, 0, false), "123456", true, "123456" + letters(244), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.group + "] into " + std::to_string(c.start.text.size()) + " at " +
                     std::to_string(c.start.cursor));
        LineBuffer line = c.start;
        EXPECT_EQ(put_characters(line, c.group), c.taken);
        // For a refused group the row expects the starting text and cursor, which shows that no
        // part of it was written.
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.cursor, c.cursor);
        EXPECT_EQ(line.insert_mode, c.start.insert_mode);
    }
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST(IsTypingKey, CharactersAndTheCtrlKeysThatType) {
    // The counter is an int because an eight-bit one would wrap at 255 and the loop would never
    // end.
    for (int code = 0; code < 256; ++code) {
        // These are the codes of Ctrl-A, D, O to Q, S and V to Z, the same keys that the typing
        // test expects to enter their own code. Code 127 counts as typing through the plain lower
        // bound of 32.
        const bool typing_control = code == 1 || code == 4 || (code >= 15 && code <= 17) ||
                                    code == 19 || (code >= 22 && code <= 26);
        EXPECT_EQ(is_typing_key(character_key(static_cast<std::uint8_t>(code))),
                  code >= 32 || typing_control)
            << "code " << code;
    }
    for (const char* notation : {"<left>", "<del>", "<f1>", "<a-x>", "<c-2>", "<other>"}) {
        EXPECT_FALSE(is_typing_key(parse_keys(notation).at(0))) << notation;
    }
}

}  // namespace
}  // namespace kestrune
