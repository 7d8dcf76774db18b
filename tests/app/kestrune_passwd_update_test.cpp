// kestrune-passwd --update FILE: the access_word_hash line written into a
// settings file in place, every other line, the owner and the mode kept, a
// link followed, and a file that cannot be updated left as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/run_captured.h"
#include "console/settings/settings.h"
#include "e2e/kestrune_fixture.h"

namespace kestrune::app_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

constexpr uid_t nobody = 65534;
const bool running_as_root = geteuid() == 0;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void write_file(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A settings file as an installer leaves it: comments, printers, drives and
// the hash of the tests' word on its third line.
struct SettingsFile {
    e2e::TempDir dir;
    fs::path path = dir.path() / "kestrune.conf";
    std::string original = "# Office settings\nprinter1 = |lp -o raw   # the laser\n" +
                           e2e::access_word_line() +
                           "\n\ndrive_C = /srv/messages\n#drive_A = /media/floppy\n";
    // A copy of the program in the directory, so that another user can run
    // it whatever the permissions of the build tree.
    std::string program = (dir.path() / "kestrune-passwd").string();

    SettingsFile() {
        fs::permissions(dir.path(), fs::perms(0755));
        write_file(path, original);
        fs::copy_file(KESTRUNE_PASSWD_BINARY, program);
    }
    ~SettingsFile() { fs::permissions(dir.path(), fs::perms(0755)); }
    std::string content() const { return e2e::read_whole_file(path); }
};

Captured update(const SettingsFile& f, const fs::path& target, bool as_nobody = false) {
    return run_captured(f.program, {"--batch", "--update", target.string()},
                        {.input = "falcons\n", .as_nobody = as_nobody});
}

// The hash line is the new word's, and every other line is as it was.
void expect_updated(const std::string& before, const std::string& after, std::size_t hash_line) {
    std::vector<std::string> old_lines = lines_of(before);
    std::vector<std::string> new_lines = lines_of(after);
    ASSERT_EQ(new_lines.size(), old_lines.size()) << after;
    for (std::size_t i = 0; i < old_lines.size(); ++i) {
        if (i != hash_line) {
            EXPECT_EQ(new_lines[i], old_lines[i]) << "line " << i + 1;
        }
    }
    EXPECT_NE(new_lines[hash_line], old_lines[hash_line]);
    Settings settings = parse_settings(after, "kestrune.conf");
    EXPECT_TRUE(access_word_matches(settings, "FALCONS"));
    EXPECT_FALSE(access_word_matches(settings, e2e::access_word));
    EXPECT_EQ(settings.drives[2], "/srv/messages");
}

TEST(PasswdUpdate, ReplacesTheHashLineAndKeepsEveryOtherLineTheOwnerAndTheMode) {
    SettingsFile f;
    fs::permissions(f.path, fs::perms(0640));
    // As root the file is given to another user first, so that keeping the
    // owner is something the tool has to do.
    if (running_as_root) {
        ASSERT_EQ(chown(f.path.c_str(), nobody, nobody), 0);
    }
    struct stat before {};
    ASSERT_EQ(stat(f.path.c_str(), &before), 0);

    Captured run = update(f, f.path);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "access_word_hash set in " + f.path.string() + "\n");
    EXPECT_THAT(run.err, IsEmpty());
    expect_updated(f.original, f.content(), 2);
    struct stat after {};
    ASSERT_EQ(stat(f.path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed into place";
    EXPECT_EQ(names_in(f.dir.path()),
              (std::vector<std::string>{"kestrune-passwd", "kestrune.conf"}))
        << "no temporary file is left";
}

// The whole mode stays: the set-id and sticky bits as well as the permissions.
TEST(PasswdUpdate, KeepsTheSetIdAndStickyBitsOfTheMode) {
    for (const mode_t mode : {02644, 04600, 01640}) {
        SCOPED_TRACE(::testing::Message() << std::oct << mode);
        SettingsFile f;
        ASSERT_EQ(chmod(f.path.c_str(), mode), 0);
        Captured run = update(f, f.path);
        EXPECT_EQ(run.status, 0) << run.err;
        expect_updated(f.original, f.content(), 2);
        struct stat after {};
        ASSERT_EQ(stat(f.path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, mode);
    }
}

TEST(PasswdUpdate, ALinkIsFollowedAndStaysALink) {
    SettingsFile f;
    const fs::path link = f.dir.path() / "link.conf";
    fs::create_symlink("kestrune.conf", link);
    Captured run = update(f, link);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(link));
    expect_updated(f.original, f.content(), 2);
}

TEST(PasswdUpdate, TypedOnTheTerminal) {
    SettingsFile f;
    e2e::SessionOptions options;
    options.program = f.program;
    options.arguments = {"--update=" + f.path.string()};
    e2e::PtySession s(options);
    ASSERT_TRUE(s.wait_for_screen_containing("New access word")) << s.screen_dump();
    s.send("FALCONS\r");
    ASSERT_TRUE(s.wait_for_screen_containing("The same word again")) << s.screen_dump();
    s.send("FALCONS\r");
    std::optional<e2e::ExitStatus> status = s.wait_for_exit();
    ASSERT_TRUE(status && status->exited) << s.screen_dump();
    EXPECT_EQ(status->code, 0) << s.screen_dump();
    EXPECT_EQ(s.row_text(3), "access_word_hash set in " + f.path.string());
    expect_updated(f.original, f.content(), 2);
}

// ---- Files that cannot be updated ----------------------------------------------

struct Unusable {
    const char* name;
    // Prepares the file; gives the path to name on the command line.
    std::function<fs::path(SettingsFile&)> prepare;
    int status;
    std::string message;  // after "kestrune-passwd: ", with PATH and DIR filled in
    bool as_nobody = false;
};

const std::string no_hash_line =
    "PATH: no line sets access_word_hash, which every settings file holds, so it is not a "
    "kestrune settings file; it is left as it was; to make a new settings file, put the line "
    "that kestrune-passwd prints in it: kestrune-passwd > NEW.conf";

const Unusable unusable_files[] = {
    {"missing", [](SettingsFile& f) { return f.dir.path() / "none.conf"; }, 74,
     "cannot read PATH: No such file or directory"},
    {"a directory", [](SettingsFile& f) { return f.dir.path(); }, 74,
     "cannot read PATH: Is a directory"},
    {"two hash lines",
     [](SettingsFile& f) {
         write_file(f.path, f.original + e2e::access_word_line() + "\n");
         return f.path;
     },
     78, "PATH: access_word_hash is set on lines 3 and 7; keep one of them"},
    // A mistyped path: a copy of /etc/passwd, or a FIFO, which is never
    // waited on.
    {"a password file",
     [](SettingsFile& f) {
         write_file(f.path,
                    "root:x:0:0:root:/root:/bin/bash\nnobody:x:65534:65534::/:/bin/false\n");
         return f.path;
     },
     78,
     "PATH: line 1 is neither blank, a comment nor a setting, so it is not a kestrune settings "
     "file; it is left as it was"},
    {"a FIFO",
     [](SettingsFile& f) {
         const fs::path fifo = f.dir.path() / "fifo.conf";
         EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0);
         return fifo;
     },
     78,
     "PATH: it is not a regular file, so it is not a kestrune settings file; it is left as it "
     "was"},
    // Files of comments and blank lines from /etc, and settings without the
    // hash, which every settings file holds.
    {"a file of comments",
     [](SettingsFile& f) {
         write_file(f.path, "# /etc/environment\n\n# LANG=C\n");
         return f.path;
     },
     78, no_hash_line},
    {"settings without the hash",
     [](SettingsFile& f) {
         write_file(f.path, "printer1 = /dev/lp0");
         return f.path;
     },
     78, no_hash_line},
    {"an empty file",
     [](SettingsFile& f) {
         write_file(f.path, "");
         return f.path;
     },
     78, no_hash_line},
    // The file may not be written by the user who runs the tool.
    {"file not writable",
     [](SettingsFile& f) {
         if (!running_as_root) fs::permissions(f.path, fs::perms(0444));
         return f.path;
     },
     74, "cannot write PATH: Permission denied", true},
    // The file may be written, but no new file can be made beside it.
    {"directory not writable",
     [](SettingsFile& f) {
         if (running_as_root) {
             EXPECT_EQ(chown(f.path.c_str(), nobody, nobody), 0);
         } else {
             fs::permissions(f.dir.path(), fs::perms(0555));
         }
         return f.path;
     },
     74, "cannot write PATH: no new file can be made in DIR: Permission denied", true},
};

TEST(PasswdCannotUpdate, SaysWhyAndLeavesTheFileAsItWas) {
    for (const Unusable& c : unusable_files) {
        SCOPED_TRACE(c.name);
        SettingsFile f;
        const fs::path target = c.prepare(f);
        const std::string before = f.content();
        const std::vector<std::string> names = names_in(f.dir.path());
        Captured run = update(f, target, c.as_nobody);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.status, c.status);
        EXPECT_THAT(run.out, IsEmpty());
        std::string message = c.message;
        for (auto [mark, text] :
             {std::pair{"PATH", target.string()}, {"DIR", f.dir.path().string()}}) {
            if (std::size_t at = message.find(mark); at != std::string::npos) {
                message.replace(at, std::string_view(mark).size(), text);
            }
        }
        EXPECT_EQ(run.err, "kestrune-passwd: " + message + "\n");
        EXPECT_EQ(f.content(), before);
        EXPECT_EQ(names_in(f.dir.path()), names);
    }
}

// A user who may write a settings file of root's (mode 0646) and make files
// in its directory cannot give a new file root's ownership: the update is
// refused, and the settings stay root's, not passed to that user.
TEST(PasswdCannotUpdate, AFileWhoseOwnerCannotBeKeptIsLeftAsItWas) {
    if (!running_as_root) {
        GTEST_SKIP() << "only root can make a file of another user's that this one may write "
                        "(the refusal itself is checked through the host calls in "
                        "settings_update_test)";
    }
    SettingsFile f;
    ASSERT_EQ(chown(f.dir.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(chmod(f.path.c_str(), 0646), 0);
    const std::vector<std::string> names = names_in(f.dir.path());
    Captured run = update(f, f.path, true);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 74);
    EXPECT_THAT(run.out, IsEmpty());
    EXPECT_EQ(run.err, "kestrune-passwd: cannot write " + f.path.string() +
                           ": its owner and group cannot be kept: Operation not permitted\n");
    EXPECT_EQ(f.content(), f.original);
    struct stat after {};
    ASSERT_EQ(stat(f.path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_mode & 07777, 0646u);
    EXPECT_EQ(names_in(f.dir.path()), names) << "no temporary file is left";
}

// The file is checked before the word is asked for: nobody types a word
// twice only to learn that it cannot be kept.
TEST(PasswdCannotUpdate, IsReportedBeforeThePrompt) {
    SettingsFile f;
    e2e::SessionOptions options;
    options.program = f.program;
    options.arguments = {"--update", (f.dir.path() / "none.conf").string()};
    e2e::PtySession s(options);
    std::optional<e2e::ExitStatus> status = s.wait_for_exit();
    ASSERT_TRUE(status && status->exited) << s.screen_dump();
    EXPECT_EQ(status->code, 74);
    EXPECT_THAT(s.row_text(1), HasSubstr("cannot read")) << s.screen_dump();
    EXPECT_FALSE(s.screen_contains("New access word")) << s.screen_dump();
}

}  // namespace
}  // namespace kestrune::app_test
