// Keys that reach the program in one write, as a paste or fast typing does,
// are one group of line entry, taken or refused whole at the line's limit of
// 255 characters: the read that brings the first of them brings the rest.
#include <string>

#include <gtest/gtest.h>

#include "e2e/kestrune_fixture.h"

namespace kestrune::e2e {
namespace {

// The sentence's entry: "? " on row 9 after the question and four blank
// lines, so character i of the line stands at row 9 + (i + 2) / 80.
constexpr int entry_row = 9;

bool cursor_after(PtySession& s, int characters) {
    const int cell = characters + 2;  // "? " comes first
    return s.wait_until([&] {
        const Cursor cursor = s.cursor();
        return cursor.visible && cursor.row == entry_row + cell / 80 &&
               cursor.column == cell % 80 + 1;
    });
}

TEST(KestruneTypedAhead, AGroupSentInOneWriteIsTakenOrRefusedWhole) {
    PtySession s(kestrune_options());
    ASSERT_NO_FATAL_FAILURE(reach_menu(s, "1\r"));
    ASSERT_TRUE(wait_for_prompt(s, 3, "WANT A PRINTOUT Y/N ? ")) << s.screen_dump();
    s.send("N\r");
    ASSERT_TRUE(wait_for_prompt(s, entry_row, "? ")) << s.screen_dump();
    s.send(std::string(240, 'A'));
    ASSERT_TRUE(cursor_after(s, 240)) << s.screen_dump();
    EXPECT_EQ(s.bells(), 0);
    // 16 more would make 256: the whole group is refused with one beep.
    s.send(std::string(16, 'B'));
    ASSERT_TRUE(s.wait_until([&] { return s.bells() == 1; })) << s.screen_dump();
    EXPECT_EQ(s.row_text(entry_row + 3), "AA") << s.screen_dump();
    // 15 make 255: taken whole.
    s.send(std::string(15, 'C'));
    ASSERT_TRUE(cursor_after(s, 255)) << s.screen_dump();
    EXPECT_EQ(s.text_at(entry_row + 3, 3, 15), std::string(15, 'C')) << s.screen_dump();
    EXPECT_EQ(s.bells(), 1);
}

}  // namespace
}  // namespace kestrune::e2e
