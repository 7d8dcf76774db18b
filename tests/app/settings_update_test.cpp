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
        {"NoLastLineEnd", "printer1 = /dev/lp0", "printer1 = /dev/lp0\naccess_word_hash = NEW\n"},
        {"LastLineWithoutItsEnd", "com1 = /b\naccess_word_hash = OLD",
         "com1 = /b\naccess_word_hash = NEW"},
        {"CarriageReturnsKept", "com1 = /b\r\naccess_word_hash = OLD\r\ncom2 = /d\r\n",
         "com1 = /b\r\naccess_word_hash = NEW\r\ncom2 = /d\r\n"},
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
        with_access_word_line("drive_a = /b\naccess_word_hash = X\n# c\naccess_word_hash=Y\n",
                              new_line, "k.conf");
        FAIL() << "no error";
    } catch (const SettingsUpdateError& error) {
        EXPECT_EQ(error.kind, SettingsUpdateError::Kind::two_hashes);
        EXPECT_STREQ(error.what(),
                     "k.conf: access_word_hash is set on lines 2 and 4; keep one of them");
    }
}

// A path mistyped (/etc/passwd for /etc/kestrune.conf) is no settings file:
// the first line that is neither blank, a comment nor a setting the program
// knows, or that holds a NUL byte, refuses the whole file.
TEST(AccessWordLine, ContentThatIsNoSettingsFileIsRefusedAtItsFirstStrangeLine) {
    struct Case {
        const char* name;
        std::string content;
        const char* fault;  // after "k.conf: line "
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"APasswordFile", "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/:/bin/false\n",
         "1 is neither blank, a comment nor a setting"},
        {"AShellScript", "#!/bin/sh\nPATH=/bin\n", "2 is neither blank, a comment nor a setting"},
        {"ALongerNameIsNoSetting", "access_word_hash_2 = OLD\n",
         "1 is neither blank, a comment nor a setting"},
        {"AnUnknownSettingAfterGoodOnes", "# office\n\nprinter1 = /dev/lp0\ncolour = green\n",
         "4 is neither blank, a comment nor a setting"},
        {"NoNameBeforeTheEquals", "access_word_hash = X\n= value\n",
         "2 is neither blank, a comment nor a setting"},
        {"ALastLineWithoutItsEnd", "access_word_hash = X\nnot a setting",
         "2 is neither blank, a comment nor a setting"},
        {"ASectionHeading", "[kestrune]\naccess_word_hash = X\n",
         "1 is neither blank, a comment nor a setting"},
        {"ANulByteInAValue", "printer1 = /dev/lp0\0/x\n"s, "1 holds a NUL byte"},
        {"ANulByteInAComment", "access_word_hash = X\n# \0\n"s, "2 holds a NUL byte"},
        {"ABinaryFile",
         "\x7f"
         "ELF\x02\x01\x01\0\0\0"s,
         "1 holds a NUL byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            with_access_word_line(c.content, new_line, "k.conf");
            ADD_FAILURE() << "taken as a settings file";
        } catch (const SettingsUpdateError& error) {
            EXPECT_EQ(error.kind, SettingsUpdateError::Kind::not_settings);
            EXPECT_EQ(std::string(error.what()),
                      "k.conf: line "s + c.fault +
                          ", so it is not a kestrune settings file; it is left as it was");
        }
    }
}

}  // namespace
}  // namespace kestrune
