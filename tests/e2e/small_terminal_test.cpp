// A terminal smaller than 80x25: the program ends with "Illegal function
// call" and status 0, and once it has handed the terminal back it says on
// standard error which size it found and which it needs.
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/kestrune_fixture.h"

namespace kestrune::e2e {
namespace {

using ::testing::IsEmpty;
using ::testing::MatchesRegex;

const std::string report_pattern =
    "Illegal function call in module KESTR74  at address [0-9A-F]{4}:[0-9A-F]{4}";

TEST(KestruneSmallTerminal, ReportThenKeyWaitThenTheSizesOnStandardError) {
    SessionOptions options = kestrune_options();
    options.rows = 20;
    options.columns = 70;
    PtySession s(options);
    ASSERT_TRUE(s.wait_for_screen_containing("Hit any key to return to system")) << s.screen_dump();
    EXPECT_FALSE(s.screen_contains("THE KESTRUNE")) << "no title on a screen too small";
    EXPECT_FALSE(s.screen_contains("needs at least")) << "said before the key wait\n"
                                                      << s.screen_dump();
    std::optional<ExitStatus> status = press_keys_until_exit(s);
    ASSERT_TRUE(status) << s.screen_dump();
    EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
    const std::vector<std::string> lines = s.screen_lines();
    std::size_t report = 0;
    while (report < lines.size() && lines[report].find("Illegal") == std::string::npos) ++report;
    ASSERT_LT(report + 3, lines.size()) << s.screen_dump();
    EXPECT_THAT(lines[report], MatchesRegex(report_pattern));
    EXPECT_EQ(lines[report + 2], "Hit any key to return to system");
    EXPECT_EQ(lines[report + 3], "kestrune: the terminal is 70x20; it needs at least 80x25")
        << s.screen_dump();
    EXPECT_THAT(settings_differences(s.settings_at_start(), s.current_settings()), IsEmpty());
    EXPECT_TRUE(s.cursor().visible);
}

// With standard output in a file the report goes there and the program ends
// at once; the sizes still come on standard error, the terminal here.
TEST(KestruneSmallTerminal, SizesOnStandardErrorForEachShortSide) {
    struct Size {
        int columns, rows;
    };
    for (Size size : {Size{79, 25}, Size{80, 24}, Size{60, 10}}) {
        const std::string found = std::to_string(size.columns) + "x" + std::to_string(size.rows);
        SCOPED_TRACE(found);
        TempDir dir;
        SessionOptions options = kestrune_options();
        options.working_directory = dir.path();
        options.stdout_file = "out.txt";
        options.rows = size.rows;
        options.columns = size.columns;
        PtySession s(options);
        std::optional<ExitStatus> status = s.wait_for_exit();
        ASSERT_TRUE(status) << s.screen_dump();
        EXPECT_TRUE(status->exited && status->code == 0) << describe(*status);
        EXPECT_THAT(read_whole_file(dir.path() / "out.txt"),
                    MatchesRegex("\r\n" + report_pattern + "\r\n"));
        EXPECT_TRUE(
            s.screen_contains("kestrune: the terminal is " + found + "; it needs at least 80x25"))
            << s.screen_dump();
    }
}

// A terminal that fits gets no such line.
TEST(KestruneSmallTerminal, NoSizeLineWhenTheScreenFits) {
    PtySession s(kestrune_options());
    ASSERT_NO_FATAL_FAILURE(reach_menu(s, "3\r"));
    ASSERT_TRUE(s.wait_for_exit()) << s.screen_dump();
    EXPECT_FALSE(s.screen_contains("needs at least")) << s.screen_dump();
}

}  // namespace
}  // namespace kestrune::e2e
