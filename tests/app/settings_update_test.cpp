// The access word line put into a settings file's text: which line is the
// one to replace, and that every other byte stays; and the update of a file
// when the host fails part of the way.
#include "app/settings_update.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// Has no line end of its own: in the cases below a replaced line keeps the end it had, LF, CR LF
// or none, and an added line gets LF.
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
        {"ACommentedLineIsNotASetting", "#access_word_hash = OLD\naccess_word_hash = OLD\n",
         "#access_word_hash = OLD\naccess_word_hash = NEW\n"},
        {"ACommentNamingItIsNotASetting",
         "drive_A = /a # access_word_hash = OLD\naccess_word_hash = OLD\n",
         "drive_A = /a # access_word_hash = OLD\naccess_word_hash = NEW\n"},
        {"LastLineWithoutItsEnd", "com1 = /b\naccess_word_hash = OLD",
         "com1 = /b\naccess_word_hash = NEW"},
        {"CarriageReturnsKept", "com1 = /b\r\naccess_word_hash = OLD\r\ncom2 = /d\r\n",
         "com1 = /b\r\naccess_word_hash = NEW\r\ncom2 = /d\r\n"},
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

// Rewriting `content` is refused as no settings file, with `message`.
void expect_not_settings(std::string_view content, const std::string& message) {
    try {
        with_access_word_line(content, new_line, "k.conf");
        ADD_FAILURE() << "taken as a settings file";
    } catch (const SettingsUpdateError& error) {
        EXPECT_EQ(error.kind, SettingsUpdateError::Kind::not_settings);
        EXPECT_EQ(error.what(), message);
    }
}

// Every settings file sets access_word_hash, so a file that sets it nowhere
// is refused, however well it reads otherwise: files of comments and blank
// lines such as /etc/fstab, /etc/environment or sysctl.conf are not taken
// for one, and a commented line that names it does not count.
TEST(AccessWordLine, ContentWithoutTheHashIsRefused) {
    const std::string refused =
        "k.conf: no line sets access_word_hash, which every settings file holds, so it is not a "
        "kestrune settings file; it is left as it was; to make a new settings file, put the line "
        "that kestrune-passwd prints in it: kestrune-passwd > NEW.conf";
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"EmptyFile", ""},
        {"BlankLines", "\n\n  \t\n"},
        {"OnlyComments", "# /etc/fstab: static file system information.\n#\n# <file system>\n"},
        {"ACommentedLine", "#access_word_hash = OLD\n"},
        {"ACommentNamingIt", "drive_A = /a # access_word_hash = OLD\n"},
        {"OtherSettingsOnly", "printer1 = /dev/lp0\ndrive_C = /srv\n"},
        {"NoLastLineEnd", "printer1 = /dev/lp0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_not_settings(c.content, refused);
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
        expect_not_settings(c.content,
                            "k.conf: line "s + c.fault +
                                ", so it is not a kestrune settings file; it is left as it was");
    }
}

// A settings file in a directory of its own, checked and updated through
// host calls that a case fails one at a time.
class SettingsUpdateHost : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kestrune-update-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // mkdtemp has filled in the pattern. The directory is kept with symbolic links resolved,
        // because an expected message names it and the code under test also works out the file's
        // real path. realpath with a null buffer allocates its result, hence the free.
        char* real = realpath(pattern, nullptr);
        ASSERT_NE(real, nullptr);
        directory = real;
        std::free(real);
        path = directory + "/kestrune.conf";
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the test body reads it.
        std::ofstream(path) << old_content;
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string content() const {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The first line is 9 bytes with its line end. A read cut after 9 bytes thus leaves a complete
    // comment line, one cut after 10 leaves a lone "p" on the second line, and both stop before
    // the hash on the third.
    static constexpr std::string_view old_content =
        "# office\nprinter1 = /dev/lp0\naccess_word_hash = OLD\ncom1 = /dev/ttyS0\n";
    std::string directory;
    std::string path;
};

using Fault = std::function<void(FileQueries&, FileCalls&)>;

// The host's read, giving `error` `times` times once the first `good` bytes
// have been read, and reading on after that.
Fault read_failing_after(std::size_t good, ssize_t error, int times) {
    return [good, error, times](FileQueries& q, FileCalls&) {
        // The original call is copied before it is replaced; the wrapper would otherwise call
        // itself. The counters are shared pointers because a std::function copies its target when
        // it is copied, and the copies must go on counting together.
        auto host = q.read;
        auto given = std::make_shared<std::size_t>(0);
        auto failed = std::make_shared<int>(0);
        q.read = [=](int fd, void* buffer, std::size_t count) -> ssize_t {
            // With good = 10, error = -EINTR and times = 1, a request for 4096 bytes yields at
            // most 10, the call after the tenth byte returns -EINTR, and from then on the limit is
            // the count asked for. Errors are returned as negative errno values, not through
            // errno.
            if (*given >= good && *failed < times) {
                ++*failed;
                return error;
            }
            const std::size_t limit = *given < good ? good - *given : count;
            const ssize_t got = host(fd, buffer, std::min(count, limit));
            if (got > 0) *given += static_cast<std::size_t>(got);
            return got;
        };
    };
}

// The host's faccessat, refusing `mode` with `error`.
Fault refused_access(int mode, int error) {
    // The mode must match exactly: W_OK alone hits the check of the file, W_OK | X_OK that of its
    // directory, and other questions go to the host.
    return [mode, error](FileQueries&, FileCalls& c) {
        auto host = c.access;
        c.access = [host, mode, error](const std::string& file, int asked) {
            return asked == mode ? error : host(file, asked);
        };
    };
}

TEST_F(SettingsUpdateHost, AFailedHostCallLeavesTheFileAsItWasAndIsReportedForThePath) {
    enum class Step { check, update };
    struct Case {
        const char* what;
        Step step;
        Fault fault;
        std::optional<std::string> message;  // nothing: no error
        SettingsUpdateError::Kind kind = SettingsUpdateError::Kind::unreadable;
    };
    using Kind = SettingsUpdateError::Kind;
    const std::string cannot_read = "cannot read " + path;
    const std::string cannot_write = "cannot write " + path;
    const int always = std::numeric_limits<int>::max();
    const Case cases[] = {
        // Cut at a line's end, what was read is a settings file of its own.
        {"read fails at the end of a line", Step::update, read_failing_after(9, -EIO, always),
         cannot_read + ": Input/output error"},
        {"read fails part of the way while checking", Step::check,
         read_failing_after(10, -EIO, always), cannot_read + ": Input/output error"},
        {"read interrupted part of the way is repeated", Step::update,
         read_failing_after(10, -EINTR, 1), std::nullopt},
        {"the real path cannot be found", Step::update,
         [](FileQueries& q, FileCalls&) {
             q.realpath = [](const std::string&, std::string&) { return -ELOOP; };
         },
         cannot_read + ": Too many levels of symbolic links"},
        {"the opened file cannot be examined", Step::check,
         [](FileQueries& q, FileCalls&) { q.fstat = [](int, struct stat&) { return -EIO; }; },
         cannot_read + ": Input/output error"},
        {"the file's status cannot be taken", Step::update,
         [](FileQueries&, FileCalls& c) {
             c.stat = [](const std::string&, struct stat&) { return -EIO; };
         },
         cannot_read + ": Input/output error"},
        {"the file may not be written", Step::check, refused_access(W_OK, -EROFS),
         cannot_write + ": Read-only file system", Kind::unwritable},
        {"no new file may be made in its directory", Step::check,
         refused_access(W_OK | X_OK, -EACCES),
         cannot_write + ": no new file can be made in " + directory + ": Permission denied",
         Kind::unwritable},
        // A user who may write the file but not give a file its owner: the
        // settings must not pass to that user.
        {"the owner cannot be kept", Step::update,
         [](FileQueries&, FileCalls& c) { c.fchown = [](int, uid_t, gid_t) { return -EPERM; }; },
         cannot_write + ": its owner and group cannot be kept: Operation not permitted",
         Kind::unwritable},
        // The new file is in place once renamed: a directory that cannot then
        // be synced undoes nothing, and the update is done.
        {"the directory cannot be synced after the rename", Step::update,
         [](FileQueries&, FileCalls& c) {
             auto host = c;
             c.fsync = [host](int fd) {
                 struct stat status {};
                 if (host.fstat(fd, status) == 0 && S_ISDIR(status.st_mode)) return -EIO;
                 return host.fsync(fd);
             };
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path) << old_content;
        FileQueries queries = host_file_queries();
        FileCalls calls = system_file_calls();
        c.fault(queries, calls);
        // Every descriptor the file was read through is closed again.
        auto open = std::make_shared<std::set<int>>();
        auto opened = queries.open;
        queries.open = [opened, open](const std::string& file, int flags, mode_t mode) {
            const int fd = opened(file, flags, mode);
            if (fd >= 0) open->insert(fd);
            return fd;
        };
        auto closing = queries.close;
        queries.close = [closing, open](int fd) {
            open->erase(fd);
            return closing(fd);
        };
        try {
            if (c.step == Step::check) {
                check_settings_file(path, queries, calls);
            } else {
                update_settings_file(path, "access_word_hash = NEW", queries, calls);
            }
            EXPECT_FALSE(c.message) << "no error";
        } catch (const SettingsUpdateError& error) {
            ASSERT_TRUE(c.message) << error.what();
            EXPECT_EQ(error.kind, c.kind);
            EXPECT_EQ(error.what(), *c.message);
        }
        EXPECT_TRUE(open->empty());
        if (c.message || c.step == Step::check) {
            EXPECT_EQ(content(), old_content);
        } else {
            EXPECT_EQ(content(),
                      "# office\nprinter1 = /dev/lp0\naccess_word_hash = NEW\ncom1 = /dev/ttyS0\n");
        }
    }
}

}  // namespace
}  // namespace kestrune
