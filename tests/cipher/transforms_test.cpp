/*
 * Checks scrambling and unscrambling against hand-worked codes, at the limits of a byte and at the
 * end of the code table. Scrambling pads an odd sentence with a star, weaves its two halves,
 * reverses the result and adds one key to each character; unscrambling subtracts the keys and
 * parts the halves again. Both draw from a KeyCursor that moves on with each character, so a test
 * that goes there and back rewinds it in between. A table repeating 1 2 3 4 gives codes that can
 * be followed by hand; the edition's own table is used beside it.
 */
#include "cipher/transforms.h"
#include "support/run_errors.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "console/errors/run_error.h"

namespace kestrune {
namespace {

using testing::error_number_of;

// Keys 1 2 3 4 1 2 3 4 ...: small enough to write expected codes by hand,
// and every key value occurs within four characters.
CodeTable cycling_table() {
    CodeTable table{};
    for (int i = 0; i < code_table_size; ++i) table[i] = static_cast<std::uint8_t>(1 + i % 4);
    return table;
}

std::string bytes(std::initializer_list<int> codes) {
    std::string text;
    for (int code : codes) text.push_back(static_cast<char>(code));
    return text;
}

std::string padded(std::string sentence) {
    if (sentence.size() % 2 != 0) sentence.push_back('*');
    return sentence;
}

// Collects what scramble_text hands to emit, and where the cursor stood.
struct Emitted {
    std::string characters;
    std::vector<int> positions;
};

std::function<void(std::uint8_t)> collect_into(Emitted& emitted, const KeyCursor& cursor) {
    // Both are held by reference: the position is read at the moment of the call, which is what
    // shows when the keys were drawn. The cursor and the Emitted must outlive the returned
    // function.
    return [&emitted, &cursor](std::uint8_t code) {
        emitted.characters.push_back(static_cast<char>(code));
        emitted.positions.push_back(cursor.position);
    };
}

// The worked examples: the reversed woven text V, the halves that come back,
// and the scrambled codes with keys 1 2 3 4 1 2.
struct WorkedExample {
    std::string sentence;
    std::string reversed;
    std::string first_half;
    std::string second_half;
    std::string scrambled_cycling;
};

const std::vector<WorkedExample>& worked_examples() {
    // For HELLO the halves HEL and LO* weave to HLEOL*, reversed *LOELH. Keys 1 2 3 4 1 2 turn the
    // codes 42 76 79 69 76 72 into 43 78 82 73 77 74.
    static const std::vector<WorkedExample> examples = {
        {"ABCD", "DBCA", "AB", "CD", bytes({69, 68, 70, 69})},
        {"ABC", "*BCA", "AB", "C*", bytes({43, 68, 70, 69})},
        {"HELLO", "*LOELH", "HEL", "LO*", bytes({43, 78, 82, 73, 77, 74})},
        {"Q", "*Q", "Q", "*", bytes({43, 83})},
        {"abc", "*bca", "ab", "c*", bytes({43, 100, 102, 101})},
        {"", "", "", "", ""},
    };
    return examples;
}

void expect_round_trip(const CodeTable& table, const WorkedExample& example,
                       const std::string& expected) {
    KeyCursor cursor{&table};
    Emitted emitted;
    const std::string scrambled =
        scramble_text(cursor, example.sentence, collect_into(emitted, cursor));
    EXPECT_EQ(scrambled, expected);
    EXPECT_EQ(emitted.characters, scrambled);
    // One key per character with the pad counted: HELLO moves the cursor to 6, the empty sentence
    // leaves it at 0.
    EXPECT_EQ(cursor.position, static_cast<int>(expected.size()));

    // Unscrambling must draw the same keys again; without the rewind it would subtract those that
    // follow.
    rewind_keys(cursor);
    const UnscrambledText plain = unscramble_text(cursor, scrambled);
    EXPECT_EQ(plain.odd_part, example.first_half);
    EXPECT_EQ(plain.even_part, example.second_half);
    EXPECT_EQ(cursor.position, static_cast<int>(scrambled.size()));
}

TEST(Transforms, WorkedExamplesWithKnownKeys) {
    const CodeTable table = cycling_table();
    for (const WorkedExample& example : worked_examples()) {
        SCOPED_TRACE("sentence \"" + example.sentence + "\"");
        expect_round_trip(table, example, example.scrambled_cycling);
    }
}

TEST(Transforms, WorkedExamplesWithTheEditionTable) {
    // The expected codes are built from the hand-written reversed text, so a mistake in weaving or
    // reversing cannot hide in both sides of the comparison.
    const CodeTable& table = edition_code_table();
    for (const WorkedExample& example : worked_examples()) {
        SCOPED_TRACE("sentence \"" + example.sentence + "\"");
        // R at k is V at k raised by the k-th value of the table.
        std::string expected;
        for (std::size_t k = 0; k < example.reversed.size(); ++k) {
            expected.push_back(static_cast<char>(example.reversed[k] + table[k]));
        }
        expect_round_trip(table, example, expected);
    }
}

TEST(Transforms, EachCharacterIsEmittedBeforeTheNextKeyIsDrawn) {
    const CodeTable table = cycling_table();
    KeyCursor cursor{&table};
    cursor.position = 5;
    Emitted emitted;
    const std::string scrambled = scramble_text(cursor, "ABCD", collect_into(emitted, cursor));
    // Starts at the sixth key (2 3 4 1) and does not rewind.
    EXPECT_EQ(scrambled, bytes({70, 69, 71, 66}));
    // The first call sees position 6: its own key, at index 5, is drawn and the next is not.
    // Drawing the four keys beforehand would give 9 each time.
    EXPECT_EQ(emitted.positions, (std::vector<int>{6, 7, 8, 9}));
    EXPECT_EQ(cursor.position, 9);
}

TEST(Transforms, UnscrambleStartsWhereTheCursorStands) {
    const CodeTable table = cycling_table();
    KeyCursor cursor{&table};
    cursor.position = 2;  // keys 3 4 1
    // D, E and B are 68, 69 and 66; less 3, 4 and 1 each becomes 65, the code of A. An odd length
    // is accepted here though scrambling makes even ones, and the extra character goes to the odd
    // part.
    const UnscrambledText plain = unscramble_text(cursor, "DEB");
    // G = "AAA" lowered by 3 4 1; reversed and split.
    EXPECT_EQ(plain.odd_part, "AA");
    EXPECT_EQ(plain.even_part, "A");
    EXPECT_EQ(cursor.position, 5);
}

// Sentences of odd and even length through both directions from a rewound
// cursor come back as their padded form, with either table.
TEST(Transforms, ScrambleThenUnscrambleGivesThePaddedSentence) {
    // The highest key is 4, so 251 + 4 = 255 still fits in a byte. The full run has 252 codes and
    // the one without its first has 251, which covers both an even and an odd length.
    std::string every_code;  // codes 0 to 251: the highest that can never overflow
    for (int code = 0; code <= 251; ++code) every_code.push_back(static_cast<char>(code));
    std::string longest;
    while (longest.size() < 255) longest += "THE QUICK BROWN FOX, 0123456789; ";
    longest.resize(255);

    // The sentence ending in a star has 15 characters and gains a second star, so it comes back
    // with two.
    const std::vector<std::string> sentences = {
        "X",
        "HELLO WORLD",
        "MEET AT NOON",
        "small letters stay small",
        "ENDS IN A STAR*",
        "\"QUOTED\", WITH A COMMA",
        "   ",
        every_code,
        every_code.substr(1),
        longest,
    };
    const CodeTable cycling = cycling_table();
    for (const CodeTable* table : {&cycling, &edition_code_table()}) {
        for (const std::string& sentence : sentences) {
            SCOPED_TRACE("sentence of " + std::to_string(sentence.size()) + " characters");
            const std::string expected = padded(sentence);
            KeyCursor cursor{table};
            const std::string scrambled = scramble_text(cursor, sentence, [](std::uint8_t) {});
            ASSERT_EQ(scrambled.size(), expected.size());
            EXPECT_EQ(cursor.position, static_cast<int>(expected.size()));
            // The lowest code, 0, is raised by at least 1, so no scrambled text here holds a NUL.
            EXPECT_EQ(scrambled.find('\0'), std::string::npos);

            rewind_keys(cursor);
            const UnscrambledText plain = unscramble_text(cursor, scrambled);
            EXPECT_EQ(plain.odd_part, expected.substr(0, expected.size() / 2));
            EXPECT_EQ(plain.odd_part + plain.even_part, expected);
        }
    }
}

TEST(Transforms, SameSentenceAfterARewindScramblesTheSameWay) {
    KeyCursor cursor;
    const std::string first = scramble_text(cursor, "ATTACK AT DAWN", [](std::uint8_t) {});
    rewind_keys(cursor);
    const std::string second = scramble_text(cursor, "ATTACK AT DAWN", [](std::uint8_t) {});
    EXPECT_EQ(first, second);
}

TEST(Transforms, LongestSentenceUsesTwoHundredFiftySixKeys) {
    KeyCursor cursor;
    Emitted emitted;
    const std::string scrambled =
        scramble_text(cursor, std::string(255, 'M'), collect_into(emitted, cursor));
    EXPECT_EQ(scrambled.size(), 256u);
    EXPECT_EQ(emitted.characters.size(), 256u);
    EXPECT_EQ(cursor.position, 256);
    // The pad comes first in scrambled order.
    EXPECT_EQ(scrambled[0], '*' + edition_code_table()[0]);
}

// With keys 1 2 3 4: a code may reach 255 but not pass it; the characters
// before the failing one have been emitted, the failing one not.
TEST(Transforms, ScrambledCodeAbove255IsAnIllegalFunctionCall) {
    struct Case {
        std::string sentence;
        std::string emitted;
        bool fails;
    };
    // Failure follows the reversed order, not the typed one: C B 253 A is woven to C 253 B A and
    // reversed to A B 253 C, so 65 + 1 and 66 + 2 are emitted before 253 + 3 = 256 is refused.
    const std::vector<Case> cases = {
        {"\xff", bytes({43}), true},                                     // "*" then 255 + 2
        {"x\xff", "", true},                                             // 255 + 1 first
        {"x\xfe", bytes({255, 122}), false},                             // 254 + 1 = 255
        {bytes({'C', 'B', 253, 'A'}), bytes({66, 68}), true},            // 253 + 3 third
        {bytes({'C', 'B', 252, 'A'}), bytes({66, 68, 255, 71}), false},  // 252 + 3 = 255
    };
    const CodeTable table = cycling_table();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i + 1));
        KeyCursor cursor{&table};
        Emitted emitted;
        std::string scrambled;
        const int error = error_number_of(
            [&] { scrambled = scramble_text(cursor, c.sentence, collect_into(emitted, cursor)); });
        EXPECT_EQ(error, c.fails ? err_illegal_function_call : 0);
        EXPECT_EQ(emitted.characters, c.emitted);
        // After an error the returned text was never assigned, so the emitted characters are the
        // sole record of how far it got.
        if (!c.fails) {
            EXPECT_EQ(scrambled, c.emitted);
        }
    }
}

TEST(Transforms, ScrambleRunsOutOfDataAfterEmittingWhatItCould) {
    KeyCursor cursor;
    // One key is left. AB is taken as B, then A: B gets the last value and is emitted, and A finds
    // no key.
    cursor.position = code_table_size - 1;
    Emitted emitted;
    EXPECT_EQ(error_number_of([&] { scramble_text(cursor, "AB", collect_into(emitted, cursor)); }),
              err_out_of_data);
    EXPECT_EQ(emitted.characters, std::string(1, 'B' + edition_code_table()[295]));
    EXPECT_EQ(cursor.position, code_table_size);
}

// With keys 1 2 3 4: a code may fall to 0 but not below it.
TEST(Transforms, UnscrambledCodeBelow0IsAnIllegalFunctionCall) {
    struct Case {
        std::string message;
        bool fails;
        std::string odd_part;
        std::string even_part;
    };
    // In the fourth case 65 - 1, 67 - 2 and 3 - 3 give 64, 65 and 0; reversed that is 0 A @, whose
    // first and third characters form the odd part and the second the even part.
    const std::vector<Case> cases = {
        {bytes({0}), true, "", ""},
        {bytes({1}), false, bytes({0}), ""},
        {bytes({'A', 'B', 2}), true, "", ""},
        {bytes({'A', 'C', 3}), false, bytes({0, '@'}), "A"},  // odd length: c3 c1 and c2
        {bytes({'A', 'B', 'C', 3}), true, "", ""},
        {bytes({'A', 'B', 'C', 4}), false, bytes({0, '@'}), "@@"},
    };
    const CodeTable table = cycling_table();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i + 1));
        KeyCursor cursor{&table};
        // The marker text shows that an error leaves without returning a half-made result.
        UnscrambledText plain{"untouched", "untouched"};
        const int error = error_number_of([&] { plain = unscramble_text(cursor, c.message); });
        EXPECT_EQ(error, c.fails ? err_illegal_function_call : 0);
        if (c.fails) {
            EXPECT_EQ(plain.odd_part, "untouched");
            EXPECT_EQ(plain.even_part, "untouched");
        } else {
            EXPECT_EQ(plain.odd_part, c.odd_part);
            EXPECT_EQ(plain.even_part, c.even_part);
        }
    }
}

TEST(Transforms, UnscrambleRunsOutOfDataAtThe297thCharacter) {
    {
        KeyCursor cursor;
        const UnscrambledText plain = unscramble_text(cursor, std::string(296, 'Z'));
        EXPECT_EQ(plain.odd_part.size() + plain.even_part.size(), 296u);
        EXPECT_EQ(cursor.position, code_table_size);
    }
    {
        KeyCursor cursor;
        EXPECT_EQ(error_number_of([&] { unscramble_text(cursor, std::string(297, 'Z')); }),
                  err_out_of_data);
        EXPECT_EQ(cursor.position, code_table_size);
    }
    {
        // An earlier code below 0 is met first.
        std::string message(297, 'Z');
        // The tenth code is 0 and the lowest key is 1, so this fails long before the keys run out;
        // a check of the length up front would report the other error.
        message[9] = '\0';
        KeyCursor cursor;
        EXPECT_EQ(error_number_of([&] { unscramble_text(cursor, message); }),
                  err_illegal_function_call);
    }
}

}  // namespace
}  // namespace kestrune
