// The layout of the closing notice, whatever its wording: the length and the
// leading and trailing blanks of each of its 17 lines, and the marks that
// stand in fixed columns. The dialogue's test checks the notice's lines with
// it, and the end-to-end test the screen that the program leaves.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kestrune::testing {

struct NoticeLine {
    std::size_t characters;
    std::size_t leading;   // blanks before the first character
    std::size_t trailing;  // blanks after the last character
};

inline constexpr std::array<NoticeLine, 17> exit_notice_layout = {{
    {71, 1, 0},
    {54, 0, 0},
    {76, 0, 0},
    {76, 0, 0},
    {76, 0, 0},
    {76, 0, 0},
    {76, 0, 0},
    {50, 0, 0},
    {41, 29, 0},
    {52, 29, 1},
    {55, 1, 2},
    {64, 2, 2},
    {66, 1, 1},
    {52, 1, 0},
    {35, 1, 3},
    {60, 0, 0},
    {61, 1, 1},
}};

// A run of one character in columns first to last of a line (columns count
// from 1); the columns on either side hold something else.
struct NoticeRun {
    int line;
    int first, last;
    char character;
};

inline constexpr NoticeRun exit_notice_runs[] = {
    {3, 1, 76, '>'},  {4, 1, 2, '>'},    {4, 75, 76, '>'},  {5, 1, 76, '>'},   {7, 63, 76, '>'},
    {8, 30, 30, '>'}, {9, 30, 30, '>'},  {10, 30, 30, '>'}, {13, 2, 3, '>'},   {13, 32, 33, '<'},
    {14, 2, 3, '>'},  {14, 28, 33, '<'}, {15, 2, 3, '>'},   {15, 31, 32, '<'}, {16, 1, 60, '+'},
};

// A text that stands exactly so from a column of a line.
struct NoticeText {
    int line;
    int column;
    std::string_view text;
};

inline constexpr NoticeText exit_notice_texts[] = {
    {4, 1, ">> "}, {4, 74, " >>"}, {8, 30, ">  "}, {9, 30, ">  "}, {10, 30, ">  "},
};

// Where a column of text starts: a blank before it, a character there.
struct NoticeColumn {
    int line;
    int column;
};

inline constexpr NoticeColumn exit_notice_columns[] = {
    {8, 33}, {9, 33}, {10, 33}, {13, 37}, {14, 37},
};

// Checks the layout on the notice's lines as line_text gives them (lines 1 to
// 17). A screen does not show trailing blanks: without trailing_blanks_shown
// each line is expected without them.
inline void expect_exit_notice_layout(const std::function<std::string(int line)>& line_text,
                                      bool trailing_blanks_shown) {
    std::array<std::string, exit_notice_layout.size()> lines;
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = line_text(static_cast<int>(i + 1));
    // A column past the end of a line holds a blank.
    auto at = [&lines](int line, int column) {
        const std::string& text = lines[static_cast<std::size_t>(line - 1)];
        const auto index = static_cast<std::size_t>(column - 1);
        return column >= 1 && index < text.size() ? text[index] : ' ';
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "notice line " << i + 1);
        const NoticeLine& layout = exit_notice_layout[i];
        const std::string& text = lines[i];
        EXPECT_EQ(text.size(),
                  trailing_blanks_shown ? layout.characters : layout.characters - layout.trailing);
        EXPECT_EQ(text.find_first_not_of(' '), layout.leading);
        if (trailing_blanks_shown) {
            EXPECT_EQ(text.size() - 1 - text.find_last_not_of(' '), layout.trailing);
        }
    }
    for (const NoticeRun& run : exit_notice_runs) {
        SCOPED_TRACE("notice line " + std::to_string(run.line) + ", columns " +
                     std::to_string(run.first) + " to " + std::to_string(run.last));
        for (int column = run.first; column <= run.last; ++column) {
            EXPECT_EQ(at(run.line, column), run.character) << "column " << column;
        }
        EXPECT_NE(at(run.line, run.first - 1), run.character);
        EXPECT_NE(at(run.line, run.last + 1), run.character);
    }
    for (const NoticeText& mark : exit_notice_texts) {
        std::string text;
        for (std::size_t i = 0; i < mark.text.size(); ++i) {
            text += at(mark.line, mark.column + static_cast<int>(i));
        }
        EXPECT_EQ(text, mark.text) << "notice line " << mark.line << ", column " << mark.column;
    }
    for (const NoticeColumn& start : exit_notice_columns) {
        SCOPED_TRACE("notice line " + std::to_string(start.line) + ", column " +
                     std::to_string(start.column));
        EXPECT_EQ(at(start.line, start.column - 1), ' ');
        EXPECT_NE(at(start.line, start.column), ' ');
    }
}

}  // namespace kestrune::testing
