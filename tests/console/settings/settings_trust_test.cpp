/*
 * These tests pin down which settings files may be read and the exact words with which the others
 * are refused. Most cases build files, directories and links with chosen modes in a temporary
 * directory and pass a path to load_settings, which either returns or throws a SettingsError.
 * Expected texts come from the two helpers below, so a change of wording in the checking code has
 * to be matched there. Later tests replace single functions in a FileQueries to bring about
 * failures and swapped files, and the last test answers from a map of invented entries, so that it
 * needs no files of other users.
 */
#include "console/settings/settings_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/settings/settings.h"
#include "known_hashes.h"

namespace kestrune {
namespace {

namespace fs = std::filesystem;

// What refusing an entry says, as the user reads it after "FILE: ".
std::string writable(const std::string& named, const std::string& path, const char* mode,
                     const char* harm) {
    // The phrase and the path are separate because the phrase may describe a detour while the
    // command needs the bare path. A longer phrase such as "the file it leads to, /d/k.conf,"
    // brings its own closing comma, so that "is writable" reads on correctly. The mode is text,
    // with four digits, so a sticky directory shows as 1777.
    return named + " is writable by group or others (mode " + mode + "), so they could " + harm +
           "; make it writable by its owner only: chmod go-w " + path;
}

// Both users are shown as numbers, so the expected text does not depend on account names on the
// host. With owner 1001 and user 1000 it reads "belongs to user 1001, not to root or to the user
// running kestrune (user 1000), so user 1001 could ...".
std::string owned(const std::string& named, const std::string& path, int owner, int user,
                  const char* harm) {
    const std::string by = "user " + std::to_string(owner);
    return named + " belongs to " + by + ", not to root or to the user running kestrune (user " +
           std::to_string(user) + "), so " + by + " could " + harm +
           "; give it to root: chown root " + path;
}

// ---------------------------------------------------------------------------
// Real files with real modes
// ---------------------------------------------------------------------------

class TrustedFiles : public ::testing::Test {
  protected:
    // mkdtemp overwrites the six X characters in place, which is why it gets the string's own
    // buffer. The directory it makes has mode 0700 and belongs to the current user. canonical then
    // resolves links in the temporary path itself: refusals name real paths, so the expected texts
    // match only if dir_ is a real path too.
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "settings-trust-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = fs::canonical(pattern).string();
    }
    // This also runs when SetUp failed, when dir_ is still empty and there is nothing to remove.
    // The error_code form keeps a failed removal from throwing, and links are removed as links
    // without touching what they lead to.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Paths in the test's directory; modes as given, whatever the umask.
    std::string at(const std::string& relative) const { return dir_ + "/" + relative; }
    // mkdir makes one level, so a parent such as "real" has to be made before "real/etc". It is
    // the chmod that gives the final mode, including bits such as the sticky one in 01777. A
    // failed ASSERT here leaves this helper only; the calling test goes on.
    void make_directory(const std::string& relative, mode_t mode = 0755) const {
        ASSERT_EQ(::mkdir(at(relative).c_str(), 0700), 0) << relative;
        ASSERT_EQ(::chmod(at(relative).c_str(), mode), 0) << relative;
    }
    // The unnamed stream is closed at the end of its statement, so the content is on file before
    // the mode changes. Setting the mode last also lets a 0444 file be filled first.
    void write(const std::string& relative, mode_t mode = 0644) const {
        std::ofstream(at(relative)) << hash_line();
        ASSERT_EQ(::chmod(at(relative).c_str(), mode), 0) << relative;
    }
    // The order is the reverse of symlink's: first the link, then its text. The text is stored as
    // given, without at(), so a relative one counts from the directory that holds the link, and it
    // may name something that does not exist.
    void link(const std::string& relative, const std::string& target) const {
        ASSERT_EQ(::symlink(target.c_str(), at(relative).c_str()), 0) << relative;
    }
    // An empty result means the file was read. Exceptions of other types are not caught and fail
    // the test by themselves.
    std::optional<SettingsError> load_error(const std::string& path) const {
        try {
            load_settings(path);
        } catch (const SettingsError& error) {
            return error;
        }
        return std::nullopt;
    }
    // The real path of the test's directory, without a slash at its end; at() adds the slash.
    std::string dir_;
};

// Read permission for others is no reason to refuse, as 0644 and 0640 show; it is the write bits
// of group and others that count.
TEST_F(TrustedFiles, FilesThatOnlyTheirOwnerMayWriteAreRead) {
    make_directory("etc");
    make_directory("real", 0700);
    struct Case {
        const char* name;
        mode_t mode;
    };
    // real/k.conf is written here but not loaded by its own name: it is the file that the links
    // below reach.
    for (const Case& c : {Case{"etc/644.conf", 0644}, Case{"etc/600.conf", 0600},
                          Case{"etc/444.conf", 0444}, Case{"real/k.conf", 0640}}) {
        write(c.name, c.mode);
    }
    link("etc/link.conf", "../real/k.conf");
    link("etc/absolute.conf", at("etc/644.conf"));
    // Two links in a row: twice.conf leads to link.conf, and that leads to ../real/k.conf, counted
    // from etc.
    link("etc/twice.conf", "link.conf");
    for (const char* name : {"etc/644.conf", "etc/600.conf", "etc/444.conf", "etc/link.conf",
                             "etc/absolute.conf", "etc/twice.conf"}) {
        SCOPED_TRACE(name);
        try {
            Settings settings = load_settings(at(name));
            // The settings keep the path that was asked for, even when links lead to a file
            // elsewhere.
            EXPECT_EQ(settings.file, at(name));
        } catch (const SettingsError& error) {
            ADD_FAILURE() << describe(error);
        }
    }
}

TEST_F(TrustedFiles, FilesAndDirectoriesOthersMayWriteAreRefused) {
    // With its default mode of 0755 this directory is acceptable, so the refusals of plain files
    // in it come from the file's mode alone.
    make_directory("etc");
    make_directory("group", 0775);
    make_directory("others", 0757);
    make_directory("tmp", 01777);
    make_directory("open", 0777);
    make_directory("shared", 0775);
    write("etc/666.conf", 0666);
    write("etc/646.conf", 0646);
    write("etc/664.conf", 0664);
    // Group may write but not read here: the write bit alone is enough for a refusal.
    write("etc/620.conf", 0620);
    write("etc/good.conf");
    // These files get the default 0644, so what is refused is the directory around them.
    for (const char* name : {"group/k.conf", "others/k.conf", "tmp/k.conf", "shared/k.conf"}) {
        write(name);
    }
    link("etc/to-666.conf", "666.conf");
    // The file at the end is acceptable and so is its directory. What is at fault is the place of
    // the link: whoever can write in "open" can put another link there.
    link("open/k.conf", "../etc/good.conf");
    link("etc/to-shared.conf", at("shared/k.conf"));
    link("etc/via-open.conf", "../open/k.conf");
    struct Case {
        const char* path;
        std::string message;
    };
    // Each row has one thing to refuse, and the words tell its role: the file itself, a file
    // reached by a link, the directory of either, or the directory of a link. The last row passes
    // through "group", which has mode 0775, yet it is the file that is named, because ".." leaves
    // that directory again.
    const Case cases[] = {
        {"etc/666.conf", writable("the file", at("etc/666.conf"), "0666", "change the settings")},
        {"etc/646.conf", writable("the file", at("etc/646.conf"), "0646", "change the settings")},
        {"etc/664.conf", writable("the file", at("etc/664.conf"), "0664", "change the settings")},
        {"etc/620.conf", writable("the file", at("etc/620.conf"), "0620", "change the settings")},
        {"etc/to-666.conf", writable("the file it leads to, " + at("etc/666.conf") + ",",
                                     at("etc/666.conf"), "0666", "change the settings")},
        {"group/k.conf", writable("the directory that holds it, " + at("group") + ",", at("group"),
                                  "0775", "replace the settings")},
        {"others/k.conf", writable("the directory that holds it, " + at("others") + ",",
                                   at("others"), "0757", "replace the settings")},
        // A sticky directory's other users cannot remove the file, but they
        // can put one in place of a file not there yet.
        {"tmp/k.conf", writable("the directory that holds it, " + at("tmp") + ",", at("tmp"),
                                "1777", "replace the settings")},
        {"open/k.conf", writable("the directory that holds the link " + at("open/k.conf") + ", " +
                                     at("open") + ",",
                                 at("open"), "0777", "point the link elsewhere")},
        {"etc/via-open.conf", writable("the directory that holds the link " + at("open/k.conf") +
                                           ", " + at("open") + ",",
                                       at("open"), "0777", "point the link elsewhere")},
        {"etc/to-shared.conf",
         writable("the directory that holds the file it leads to, " + at("shared") + ",",
                  at("shared"), "0775", "replace the settings")},
        // Reached through ".." the file is named by its real path.
        {"group/../etc/666.conf",
         writable("the file", at("etc/666.conf"), "0666", "change the settings")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<SettingsError> error = load_error(at(c.path));
        // Going on with the next row, where an ASSERT would end the test, lets one run report all
        // the rows that fail.
        if (!error) {
            ADD_FAILURE() << "read without error";
            continue;
        }
        // The error carries the path as it was asked for, while the message names the real path at
        // fault. For "group/../etc/666.conf" the two differ.
        EXPECT_EQ(error->file, at(c.path));
        EXPECT_EQ(error->line, 0);
        EXPECT_EQ(error->message, c.message);
    }
}

TEST_F(TrustedFiles, FilesAndDirectoriesOfAnotherUserAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    // chown takes a bare number, so no account with this id has to exist.
    const uid_t other = 4321;
    make_directory("etc");
    make_directory("theirs");
    write("etc/theirs.conf");
    // The file inside stays root's, so the refusal further down can come only from the owner of
    // the directory.
    write("theirs/k.conf");
    ASSERT_EQ(::chown(at("etc/theirs.conf").c_str(), other, 0), 0);
    ASSERT_EQ(::chown(at("theirs").c_str(), other, 0), 0);
    std::optional<SettingsError> error = load_error(at("etc/theirs.conf"));
    ASSERT_TRUE(error.has_value());
    // The user in the text is 0 because this test gets this far only when its effective user is
    // root.
    EXPECT_EQ(error->message,
              owned("the file", at("etc/theirs.conf"), 4321, 0, "change the settings"));
    error = load_error(at("theirs/k.conf"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, owned("the directory that holds it, " + at("theirs") + ",",
                                    at("theirs"), 4321, 0, "replace the settings"));
}

// Every link on the way is followed by the check as the kernel follows it,
// in the middle of the path as at its end: the directory that holds each one
// must be trusted, whoever owns the directories around it.
TEST_F(TrustedFiles, LinksInTheMiddleOfThePathAreCheckedToo) {
    make_directory("real");
    make_directory("real/etc");
    write("real/etc/kestrune.conf");
    make_directory("good");
    make_directory("open", 0777);
    make_directory("tmp", 01777);
    make_directory("group", 0775);
    link("good/etc", "../real/etc");
    link("good/absolute", at("real/etc"));
    // A link to a link: good/twice leads to good/etc, which leads to real/etc. In
    // "good/twice/../etc/kestrune.conf" the ".." therefore goes up from real/etc to real, not back
    // to good.
    link("good/twice", "etc");
    link("open/etc", "../real/etc");
    link("tmp/etc", at("real/etc"));
    link("group/etc", "../good/etc");
    link("good/via-open", "../open/etc");
    link("good/up", "../open");
    for (const char* name : {"good/etc/kestrune.conf", "good/absolute/kestrune.conf",
                             "good/twice/kestrune.conf", "good/twice/../etc/kestrune.conf"}) {
        SCOPED_TRACE(name);
        std::optional<SettingsError> error = load_error(at(name));
        // The text after << is evaluated only when the expectation fails, that is when there is an
        // error, so *error is not reached while it is empty.
        EXPECT_FALSE(error.has_value()) << describe(*error);
    }
    // Takes paths relative to the test's directory and turns them into the full ones that the
    // message shows.
    auto link_refused = [this](const char* link, const char* directory, const char* mode) {
        return writable(
            "the directory that holds the link " + at(link) + ", " + at(directory) + ",",
            at(directory), mode, "point the link elsewhere");
    };
    struct Case {
        const char* path;
        std::string message;
    };
    // An empty message means that the file must be read. The row for good/via-open follows a link
    // held in good, mode 0755, and then open/etc, held in open, mode 0777, so the second link is
    // the one named. In the last row good/up leads to open and ".." leaves it at once; neither a
    // link nor the file is taken from there, so its mode does no harm.
    const Case cases[] = {
        {"open/etc/kestrune.conf", link_refused("open/etc", "open", "0777")},
        {"tmp/etc/kestrune.conf", link_refused("tmp/etc", "tmp", "1777")},
        // The first link is trusted, the one it leads through is not.
        {"good/via-open/kestrune.conf", link_refused("open/etc", "open", "0777")},
        {"group/etc/kestrune.conf", link_refused("group/etc", "group", "0775")},
        // A link that leads into an open directory and out again by "..".
        {"good/up/../real/etc/kestrune.conf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<SettingsError> error = load_error(at(c.path));
        if (c.message.empty()) {
            EXPECT_FALSE(error.has_value()) << describe(*error);
            continue;
        }
        ASSERT_TRUE(error.has_value()) << "read without error";
        EXPECT_EQ(error->file, at(c.path));
        EXPECT_EQ(error->message, c.message);
    }
}

// The settings file is a regular file found where it was looked for: a
// directory, a FIFO, a link that leads nowhere or round in a loop is refused,
// named for what it is.
TEST_F(TrustedFiles, WhatIsNoRegularFileIsRefusedForWhatItIs) {
    make_directory("etc");
    // The umask can only take bits away from 0644, so it is the type that is refused and not the
    // mode. Nothing writes to this FIFO: an ordinary blocking open for reading would wait here and
    // hang the test.
    ASSERT_EQ(::mkfifo(at("etc/fifo.conf").c_str(), 0644), 0);
    make_directory("etc/directory.conf");
    link("etc/nowhere.conf", "missing.conf");
    // The directory "none" does not exist, and the message stops at that first absent part of the
    // way and does not name the file below it.
    link("etc/into-nothing.conf", "../none/kestrune.conf");
    link("etc/fifo-link.conf", "fifo.conf");
    // One link that names itself and, below, two that name each other: both end in the same
    // message, which depends on the number of links followed and not on the shape of the loop.
    link("etc/self.conf", "self.conf");
    link("etc/a.conf", "b.conf");
    link("etc/b.conf", "a.conf");
    const std::string loop =
        "the links on the way to it lead round in a loop (more than 40 links followed)";
    struct Case {
        const char* path;
        std::string message;
    };
    // A link that leads nowhere is quoted with its text as stored, such as "missing.conf",
    // followed by the full path that was not found.
    const Case cases[] = {
        {"etc/fifo.conf", "it is not a regular file, so it cannot be the settings file"},
        {"etc/directory.conf", "it is not a regular file, so it cannot be the settings file"},
        {"etc/fifo-link.conf", "the file it leads to, " + at("etc/fifo.conf") +
                                   ", is not a regular file, so it cannot be the settings file"},
        {"etc/nowhere.conf", "the link " + at("etc/nowhere.conf") +
                                 " leads to missing.conf, but there is no " +
                                 at("etc/missing.conf")},
        {"etc/into-nothing.conf", "the link " + at("etc/into-nothing.conf") +
                                      " leads to ../none/kestrune.conf, but there is no " +
                                      at("none")},
        {"etc/self.conf", loop},
        {"etc/a.conf", loop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::optional<SettingsError> error = load_error(at(c.path));
        ASSERT_TRUE(error.has_value()) << "read without error";
        EXPECT_EQ(error->file, at(c.path));
        EXPECT_EQ(error->line, 0);
        EXPECT_EQ(error->message, c.message);
    }
}

TEST_F(TrustedFiles, ALoopOfLinksIsAnError) {
    make_directory("etc");
    link("etc/a.conf", "b.conf");
    link("etc/b.conf", "a.conf");
    try {
        // The check is called by itself here, so it has to stop at its own limit without
        // load_settings around it.
        check_settings_trust(at("etc/a.conf"), host_file_queries());
        ADD_FAILURE() << "no error";
    } catch (const SettingsError& error) {
        EXPECT_EQ(error.message,
                  "the links on the way to it lead round in a loop (more than 40 links "
                  "followed)");
    }
}

// The check follows as many links as the kernel does when it opens the
// file, and refuses one more as a loop: a chain of links, each naming the
// next, the last the file.
TEST_F(TrustedFiles, AsManyLinksAreFollowedAsTheKernelFollows) {
    make_directory("etc");
    write("etc/kestrune.conf");
    // The limit on Linux. The test opens the same paths with the kernel as well, so a host with
    // another limit shows up as a failure of that step.
    constexpr int kernel_links = 40;
    auto named = [](int i) {
        std::string name = "link";
        name += std::to_string(i);
        return name;
    };
    // This makes 41 links, link0 to link40: link0 leads to link1 and so on, and link40 leads to
    // the file.
    for (int i = 0; i <= kernel_links; ++i) {
        link("etc/" + named(i), i == kernel_links ? "kestrune.conf" : named(i + 1));
    }
    struct Case {
        int links;
        bool read;
    };
    for (const Case& c : {Case{1, true}, Case{kernel_links, true}, Case{kernel_links + 1, false}}) {
        SCOPED_TRACE(::testing::Message() << c.links << " links");
        // The starting point sets the length of the chain: 1 link starts at link40, 40 links at
        // link1 and 41 links at link0.
        const std::string path = at("etc/" + named(kernel_links + 1 - c.links));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // The kernel's answer is established first, so that a wrong assumption about the host is
        // not taken for a fault of the check.
        ASSERT_EQ(fd >= 0, c.read) << "the kernel " << (c.read ? "does not open" : "opens")
                                   << " the file through " << c.links << " links";
        if (fd >= 0) ::close(fd);
        std::optional<SettingsError> error = load_error(path);
        if (c.read) {
            EXPECT_FALSE(error.has_value()) << describe(*error);
        } else {
            ASSERT_TRUE(error.has_value()) << "read without error";
            EXPECT_EQ(error->message,
                      "the links on the way to it lead round in a loop (more than 40 links "
                      "followed)");
        }
    }
}

// A link's text is walked as the kernel walks it: a "." stays in the
// directory that holds the link, so a ".." after it leads to that
// directory's parent, at the end of the path as in its middle.
TEST_F(TrustedFiles, ADotBeforeTwoDotsInALinkIsWalkedAsTheKernelWalksIt) {
    make_directory("real");
    write("real/kestrune.conf");
    make_directory("etc");
    // From etc the "." stays in etc, ".." goes up to the test's directory, and the rest leads down
    // to real/kestrune.conf.
    link("etc/kestrune.conf", "./../real/kestrune.conf");
    link("etc/up", "./..");
    // The text of this link passes through another link: it climbs out of etc, enters it again,
    // follows up back to the test's directory and then goes down into real.
    link("etc/dots", "././../etc/./up/./real/kestrune.conf");
    for (const char* name : {"etc/kestrune.conf", "etc/up/real/kestrune.conf", "etc/dots"}) {
        SCOPED_TRACE(name);
        // Opening the path directly proves that it is valid for the kernel, so an error from
        // load_settings can only be a difference in how the path is walked.
        const int fd = ::open(at(name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << "the kernel does not open it";
        ::close(fd);
        std::optional<SettingsError> error = load_error(at(name));
        EXPECT_FALSE(error.has_value()) << describe(*error);
    }
}

// The file read must be the one checked: here the check is shown another
// file than the one that was opened.
TEST_F(TrustedFiles, AFileReplacedDuringTheCheckIsRefused) {
    make_directory("etc");
    write("etc/kestrune.conf");
    write("etc/other.conf");
    FileQueries swapped = host_file_queries();
    // Only the status by path is swapped; the opened file still answers as itself. Both files have
    // the same content, mode, owner and directory, so the check of permissions finds nothing, and
    // only comparing the identity of the two can tell them apart.
    swapped.link_status = [this](const std::string& path, struct stat& status) {
        const std::string shown = path == at("etc/kestrune.conf") ? at("etc/other.conf") : path;
        // lstat answers -1 and sets errno, whereas a query returns the negative error number
        // itself.
        return ::lstat(shown.c_str(), &status) == 0 ? 0 : -errno;
    };
    try {
        load_settings(at("etc/kestrune.conf"), swapped);
        ADD_FAILURE() << "read without error";
    } catch (const SettingsError& error) {
        EXPECT_EQ(error.message, "the file was replaced while it was being checked");
    }
    // The same path loads with the host's own queries, which shows that the refusal came from the
    // swap.
    EXPECT_NO_THROW(load_settings(at("etc/kestrune.conf"), host_file_queries()));
}

// The file is opened, looked at and read through the queries that checked
// it, with their -errno answers, and closed once however reading ends.
TEST_F(TrustedFiles, TheFileIsReadThroughTheQueriesThatCheckIt) {
    make_directory("etc");
    write("etc/kestrune.conf");
    struct Case {
        const char* what;
        std::function<void(FileQueries&)> fault;
        std::optional<std::string> message;  // nothing: read
    };
    // Each fault replaces one query and leaves the others working. A failing fstat gives the
    // message about a replaced file: without a status for the open file there is no way to show
    // that it is the one that was checked. The interrupted read has no message, so it must be
    // tried again.
    const Case cases[] = {
        {"open fails",
         [](FileQueries& q) { q.open_for_reading = [](const std::string&) { return -EACCES; }; },
         "cannot open the file: Permission denied"},
        {"read fails",
         [](FileQueries& q) { q.read = [](int, void*, std::size_t) -> ssize_t { return -EIO; }; },
         "cannot read the file: Input/output error"},
        {"fstat fails", [](FileQueries& q) { q.fstat = [](int, struct stat&) { return -EIO; }; },
         "the file was replaced while it was being checked"},
        {"read interrupted once",
         [](FileQueries& q) {
             // The working function is copied before q.read is replaced; calling q.read from
             // inside its replacement would call itself without end.
             auto host = q.read;
             // Copies of a std::function copy the lambda too, so the flag lives behind a shared
             // pointer: the interruption then happens once in total, not once for each copy.
             auto interrupted = std::make_shared<bool>(false);
             q.read = [host, interrupted](int fd, void* buffer, std::size_t count) -> ssize_t {
                 if (!*interrupted) {
                     *interrupted = true;
                     return -EINTR;
                 }
                 return host(fd, buffer, count);
             };
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileQueries queries = host_file_queries();
        // The fault goes in before the recording wrappers, so that they record what the faulty
        // function answers.
        c.fault(queries);
        auto opened = std::make_shared<std::vector<int>>();
        auto closed = std::make_shared<std::vector<int>>();
        auto open = queries.open_for_reading;
        queries.open_for_reading = [open, opened](const std::string& path) {
            const int fd = open(path);
            // A failed open gives no descriptor and is not recorded. In that case both lists must
            // stay empty, so closing a negative number would be noticed.
            if (fd >= 0) opened->push_back(fd);
            return fd;
        };
        auto close = queries.close;
        queries.close = [close, closed](int fd) {
            closed->push_back(fd);
            return close(fd);
        };
        try {
            const Settings settings = load_settings(at("etc/kestrune.conf"), queries);
            EXPECT_FALSE(c.message) << "read without error";
            // The content has to arrive whole, also when the first read was interrupted.
            EXPECT_EQ(settings.access_word_hash, sha512_kestrel());
        } catch (const SettingsError& error) {
            // Comparing as optionals makes an unexpected error in a row without a message a normal
            // failure, with no access to an empty value.
            EXPECT_EQ(std::optional<std::string>(error.message), c.message);
        }
        // Equal lists mean that each descriptor opened was closed exactly once, whether loading
        // returned or threw: a leak makes the second list longer, a double close the first.
        EXPECT_EQ(*closed, *opened);
    }
}

// ---------------------------------------------------------------------------
// Owners that a test run as root cannot make: files told of by the queries
// ---------------------------------------------------------------------------

struct FakeEntry {
    mode_t mode;  // with its type: S_IFREG, S_IFDIR or S_IFLNK
    // The number is compared with root's 0 and with the user given to fake_queries.
    uid_t owner;
    // The default lets files and directories be written with two values. A relative text counts
    // from the directory of the link, so from /home/u/etc "../../../srv/k.conf" leads to
    // /srv/k.conf.
    std::string target = "";  // for a link
};

// A file system of absolute paths. A directory above the entries that is
// not among them is root's, 0755.
FileQueries fake_queries(const std::map<std::string, FakeEntry>& entries, uid_t user) {
    // The map is captured by copy, and each query below holds its own copy of this lambda, so the
    // queries remain usable after the caller's map is gone. The pointer returned leads into that
    // copy.
    auto find = [entries](const std::string& path) -> const FakeEntry* {
        // Static because its address is returned and must outlive the call.
        static const FakeEntry above{S_IFDIR | 0755, 0};
        // This removes "." and ".." by text alone and follows no links: "/home/u/etc/../x" becomes
        // "/home/u/x".
        const std::string normal = fs::path(path).lexically_normal().string();
        auto found = entries.find(normal);
        if (found != entries.end()) return &found->second;
        // The added slash keeps "/srv" from counting as a parent of "/srvx". The root already ends
        // in one, and "//" would match no entry.
        const std::string inside = normal == "/" ? "/" : normal + "/";
        // With an entry "/home/u/etc", this makes "/home" and "/home/u" exist. "/srv" is found
        // only if it or something below it is listed.
        for (const auto& [name, entry] : entries) {
            if (name.starts_with(inside)) return &above;
        }
        return nullptr;
    };
    // The queries not replaced below, such as those for opening and reading, stay the host's. The
    // invented files can therefore be checked but not loaded.
    FileQueries queries = host_file_queries();
    queries.link_status = [find](const std::string& path, struct stat& status) {
        const FakeEntry* entry = find(path);
        if (entry == nullptr) return -ENOENT;
        // Clearing first leaves the fields that are not set at zero instead of at whatever the
        // caller's structure held.
        status = {};
        status.st_mode = entry->mode;
        status.st_uid = entry->owner;
        return 0;
    };
    queries.link_target = [find](const std::string& path, std::string& target) {
        const FakeEntry* entry = find(path);
        // readlink also answers EINVAL for something that is not a link; a path that is not in the
        // map gets the same answer here.
        if (entry == nullptr || !S_ISLNK(entry->mode)) return -EINVAL;
        target = entry->target;
        return 0;
    };
    queries.real_path = [find](const std::string& path, std::string& real) {
        const FakeEntry* entry = find(path);
        // Answers for directories only; a file or a link gives -ENOENT, as an unknown path does.
        if (entry == nullptr || !S_ISDIR(entry->mode)) return -ENOENT;
        real = fs::path(path).lexically_normal().string();
        return 0;
    };
    // With the user given here, the outcome is the same whoever runs the tests, root included.
    queries.effective_user = [user] { return user; };
    return queries;
}

TEST(SettingsTrust, OwnersAreRootOrTheUserRunningKestrune) {
    const uid_t user = 1000, other = 1001;
    // The link has the open mode 0777 that Linux reports for links. Rows that pass in spite of it
    // show that a link's own mode does not count.
    const mode_t file = S_IFREG | 0644, directory = S_IFDIR | 0755, link = S_IFLNK | 0777;
    struct Case {
        const char* what;
        std::map<std::string, FakeEntry> entries;
        std::optional<std::string> message;  // nothing: trusted
    };
    // The first four rows are trusted. The fourth has a link that belongs to another user and
    // still passes, because what matters is who can change the directory that holds it. In the
    // last row nothing under /srv is listed, so the directory itself is reported as absent.
    const Case cases[] = {
        {"the user's file in the user's directory",
         {{"/home/u/etc", {directory, user}}, {"/home/u/etc/kestrune.conf", {file, user}}},
         std::nullopt},
        {"root's file in the user's directory",
         {{"/home/u/etc", {directory, user}}, {"/home/u/etc/kestrune.conf", {file, 0}}},
         std::nullopt},
        {"the user's file in root's directory",
         {{"/home/u/etc", {directory, 0}}, {"/home/u/etc/kestrune.conf", {file, user}}},
         std::nullopt},
        {"a link of another user's in the user's directory, to the user's file",
         {{"/home/u/etc", {directory, user}},
          {"/home/u/etc/kestrune.conf", {link, other, "/srv/k.conf"}},
          {"/srv", {directory, 0}},
          {"/srv/k.conf", {file, user}}},
         std::nullopt},
        {"another user's file",
         {{"/home/u/etc", {directory, user}}, {"/home/u/etc/kestrune.conf", {file, other}}},
         owned("the file", "/home/u/etc/kestrune.conf", 1001, 1000, "change the settings")},
        {"another user's directory",
         {{"/home/u/etc", {directory, other}}, {"/home/u/etc/kestrune.conf", {file, user}}},
         owned("the directory that holds it, /home/u/etc,", "/home/u/etc", 1001, 1000,
               "replace the settings")},
        {"a link in another user's directory",
         {{"/home/u/etc", {directory, other}},
          {"/home/u/etc/kestrune.conf", {link, user, "/srv/k.conf"}},
          {"/srv", {directory, 0}},
          {"/srv/k.conf", {file, user}}},
         owned("the directory that holds the link /home/u/etc/kestrune.conf, /home/u/etc,",
               "/home/u/etc", 1001, 1000, "point the link elsewhere")},
        {"a link to another user's file",
         {{"/home/u/etc", {directory, user}},
          {"/home/u/etc/kestrune.conf", {link, user, "../../../srv/k.conf"}},
          {"/srv", {directory, 0}},
          {"/srv/k.conf", {file, other}}},
         owned("the file it leads to, /srv/k.conf,", "/srv/k.conf", 1001, 1000,
               "change the settings")},
        {"a link to a file in another user's directory",
         {{"/home/u/etc", {directory, user}},
          {"/home/u/etc/kestrune.conf", {link, user, "/srv/k.conf"}},
          {"/srv", {directory, other}},
          {"/srv/k.conf", {file, user}}},
         owned("the directory that holds the file it leads to, /srv,", "/srv", 1001, 1000,
               "replace the settings")},
        {"a link that leads nowhere",
         {{"/home/u/etc", {directory, user}},
          {"/home/u/etc/kestrune.conf", {link, user, "/srv/k.conf"}}},
         "the link /home/u/etc/kestrune.conf leads to /srv/k.conf, but there is no /srv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This stays empty if nothing is thrown, so the single comparison at the end catches both
        // an error that should not come and one that fails to come.
        std::optional<std::string> message;
        try {
            check_settings_trust("/home/u/etc/kestrune.conf", fake_queries(c.entries, user));
        } catch (const SettingsError& error) {
            EXPECT_EQ(error.file, "/home/u/etc/kestrune.conf");
            message = error.message;
        }
        EXPECT_EQ(message, c.message);
    }
}

}  // namespace
}  // namespace kestrune
