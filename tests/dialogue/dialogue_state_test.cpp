#include "dialogue/dialogue_state.h"

#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(IsNoAnswer, OnlyASingleNMeansNo) {
    for (const char* no : {"N", "n"}) EXPECT_TRUE(is_no_answer(no)) << no;
    for (const char* yes : {"", "Y", "y", "YES", "NO", "no", "1", " N", "NN"}) {
        EXPECT_FALSE(is_no_answer(yes)) << '"' << yes << '"';
    }
}

}  // namespace
}  // namespace kestrune
