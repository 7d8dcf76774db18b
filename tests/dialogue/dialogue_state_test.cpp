/*
 * Checks which answers count as a no, and that wiping a text leaves zeros in its old storage and
 * not merely an empty string.
 */
#include "dialogue/dialogue_state.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kestrune {
namespace {

TEST(IsNoAnswer, OnlyASingleNMeansNo) {
    for (const char* no : {"N", "n"}) EXPECT_TRUE(is_no_answer(no)) << no;
    for (const char* yes : {"", "Y", "y", "YES", "NO", "no", "1", " N", "NN"}) {
        EXPECT_FALSE(is_no_answer(yes)) << '"' << yes << '"';
    }
}

TEST(WipeText, OverwritesEveryCharacterBeforeEmptyingTheText) {
    // Seven characters fit the small-string buffer of the usual standard libraries and 300 need
    // the heap, so both kinds of storage are wiped.
    for (const std::string& secret : {std::string("KESTREL"), std::string(300, 'k')}) {
        std::string text = secret;
        const char* storage = text.data();
        const std::size_t capacity = text.capacity();
        wipe_text(text);
        EXPECT_TRUE(text.empty());
        // The same storage, now holding zeros where the characters were.
        ASSERT_EQ(text.data(), storage);
        ASSERT_EQ(text.capacity(), capacity);
        EXPECT_EQ(std::string_view(storage, secret.size()), std::string(secret.size(), '\0'));
    }
}

}  // namespace
}  // namespace kestrune
