// The scrambled form of a few sentences under this edition's code table.
// Every message file the edition has ever written depends on these bytes: if
// the table changes, the copies can no longer read each other's messages, and
// these tests fail.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "cipher/transforms.h"

namespace kestrune {
namespace {

std::string bytes(std::initializer_list<int> codes) {
    std::string text;
    for (int code : codes) text.push_back(static_cast<char>(code));
    return text;
}

// 296 characters: the longest text the table can scramble, so that every
// one of its values takes part.
std::string full_table_sentence() {
    std::string sentence;
    // The phrase has 56 characters: five copies make 280, so a sixth is added and 336 is cut back
    // to 296. That length is even, so no pad is added and each of the 296 table values is used
    // once.
    while (sentence.size() < 296)
        sentence += "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789. ";
    sentence.resize(296);
    return sentence;
}

struct Pinned {
    std::string sentence;
    std::string scrambled;
};

const std::vector<Pinned>& pinned_messages() {
    // HELLO shows the steps: it is padded to HELLO*, its halves HEL and LO* are woven to HLEOL*,
    // and that is reversed to *LOELH. The table's first values 1 3 3 2 3 1 are then added, so '*'
    // (42) gives 43 and L (76) gives 79. The row for abc shows that small letters are not raised
    // to capitals.
    static const std::vector<Pinned> pinned = {
        {"HELLO", bytes({43, 79, 82, 71, 79, 73})},
        {"ATTACK AT DAWN", bytes({79, 35, 90, 77, 68, 68, 72, 66, 36, 85, 85, 86, 67, 66})},
        {"abc", bytes({43, 101, 102, 99})},
        {full_table_sentence(),
         // One row per record of the table.
         bytes({33, 79, 81, 34, 90, 70, 83, 73, 86, 85, 67, 34, 34, 83, 78, 72, 71, 87, 77, 83,
                86, 35, 84, 86, 34, 81, 72, 81, 73, 86, 88, 77, 33, 35, 47, 92, 61, 80, 58, 71,
                58, 35, 57, 79, 54, 89, 56, 81, 53, 84, 51, 67, 51, 35, 49, 78, 34, 71, 75, 76,
                83, 89, 69, 85, 35, 33, 91, 70, 94, 75, 67, 86, 80, 36, 35, 50, 71, 61, 73, 58,
                85, 57, 34, 55, 86, 56, 71, 56, 90, 52, 81, 53, 36, 50, 87, 52, 82, 33, 80, 75,
                88, 82, 78, 69, 34, 34, 92, 90, 80, 94, 74, 66, 35, 78, 80, 33, 89, 73, 83, 74,
                85, 85, 70, 36, 33, 83, 77, 72, 68, 90, 77, 80, 89, 36, 84, 85, 34, 81, 70, 78,
                76, 89, 88, 76, 33, 36, 50, 89, 60, 81, 60, 71, 59, 34, 55, 79, 54, 90, 53, 81,
                52, 84, 53, 67, 50, 36, 52, 77, 34, 71, 75, 75, 83, 86, 70, 82, 35, 35, 93, 73,
                94, 76, 69, 85, 78, 36, 35, 47, 72, 59, 74, 60, 85, 59, 33, 56, 86, 54, 70, 56,
                87, 52, 82, 51, 34, 50, 87, 50, 81, 34, 79, 73, 88, 82, 78, 71, 35, 35, 89, 92,
                80, 92, 73, 68, 34, 77, 82, 34, 91, 71, 81, 76, 86, 88, 70, 33, 34, 84, 77, 73,
                68, 87, 77, 81, 89, 35, 83, 84, 35, 83, 70, 80, 75, 89, 85, 77, 33, 34, 47, 89,
                59, 83, 59, 72, 56, 36, 55, 81, 54, 90, 55, 81, 54, 84, 52, 69, 52, 34, 52, 79,
                36, 69, 74, 77, 83, 86, 70, 85, 34, 33, 90, 71, 91, 75, 66, 87})},
    };
    return pinned;
}

TEST(Edition, SentencesScrambleToTheirPinnedBytes) {
    for (const Pinned& p : pinned_messages()) {
        SCOPED_TRACE("sentence of " + std::to_string(p.sentence.size()) + " characters");
        // Made anew for each sentence: scrambling starts at the key where the cursor stands, and
        // the pinned bytes begin with the table's first.
        KeyCursor cursor;
        EXPECT_EQ(scramble_text(cursor, p.sentence, [](std::uint8_t) {}), p.scrambled);
    }
}

TEST(Edition, PinnedBytesUnscrambleToTheirSentences) {
    for (const Pinned& p : pinned_messages()) {
        SCOPED_TRACE("sentence of " + std::to_string(p.sentence.size()) + " characters");
        KeyCursor cursor;
        const UnscrambledText plain = unscramble_text(cursor, p.scrambled);
        std::string expected = p.sentence;
        // The pad comes back as part of the text, since nothing in the scrambled bytes tells it
        // from a star that was typed: HELLO returns as HEL and LO*.
        if (expected.size() % 2 != 0) expected.push_back('*');
        EXPECT_EQ(plain.odd_part + plain.even_part, expected);
    }
}

TEST(Edition, TableHoldsEveryValueFrom1To4AndNothingElse) {
    // Indexed by the value itself, so slot 0 stays unused. The two assertions come before the
    // increment because a value above 4 would index past the array.
    int count[5] = {};
    for (std::uint8_t value : edition_code_table()) {
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 4);
        ++count[value];
    }
    for (int value = 1; value <= 4; ++value) EXPECT_GT(count[value], 0) << "value " << value;
}

}  // namespace
}  // namespace kestrune
