// The access word line put into a settings file's text: which line is the
// one to replace, and that every other byte stays.
#include "app/settings_update.h"

#include <string>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

constexpr std::string_view new_line = "access_word_hash = NEW";

TEST(AccessWordLine, ReplacesOnlyTheLineThatSetsTheHash) {
    struct Case {
        const char* name;
        std::string content;
        std::string expected;
    };
    const Case cases[] = {
        {"InTheMiddle", "# head\naccess_word_hash = OLD\nprinter1 = /dev/lp0\n",
         "# head\naccess_word_hash = NEW\nprinter1 = /dev/lp0\n"},
        {"BlanksAndACommentOnTheLine", "  access_word_hash\t=OLD   # old word\ncom1 = /x\n",
         "access_word_hash = NEW\ncom1 = /x\n"},
        {"ACommentedLineIsNotASetting", "#access_word_hash = OLD\n",
         "#access_word_hash = OLD\naccess_word_hash = NEW\n"},
        {"ACommentNamingItIsNotASetting", "drive_A = /a # access_word_hash = OLD\n",
         "drive_A = /a # access_word_hash = OLD\naccess_word_hash = NEW\n"},
        {"ALongerNameIsAnotherSetting", "access_word_hash_2 = OLD\n",
         "access_word_hash_2 = OLD\naccess_word_hash = NEW\n"},
        {"NoLastLineEnd", "printer1 = /dev/lp0", "printer1 = /dev/lp0\naccess_word_hash = NEW\n"},
        {"LastLineWithoutItsEnd", "a = b\naccess_word_hash = OLD", "a = b\naccess_word_hash = NEW"},
        {"CarriageReturnsKept", "a = b\r\naccess_word_hash = OLD\r\nc = d\r\n",
         "a = b\r\naccess_word_hash = NEW\r\nc = d\r\n"},
        {"EmptyFile", "", "access_word_hash = NEW\n"},
        {"BlankLinesKept", "\n\naccess_word_hash = OLD\n\n\n", "\n\naccess_word_hash = NEW\n\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(with_access_word_line(c.content, new_line, "k.conf"), c.expected);
    }
}

TEST(AccessWordLine, TwoLinesThatSetTheHashAreRefusedWithTheirLineNumbers) {
    try {
        with_access_word_line("a = b\naccess_word_hash = X\n# c\naccess_word_hash=Y\n", new_line,
                              "k.conf");
        FAIL() << "no error";
    } catch (const SettingsUpdateError& error) {
        EXPECT_EQ(error.kind, SettingsUpdateError::Kind::two_hashes);
        EXPECT_STREQ(error.what(),
                     "k.conf: access_word_hash is set on lines 2 and 4; keep one of them");
    }
}

}  // namespace
}  // namespace kestrune
