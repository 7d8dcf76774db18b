// The one save by temporary file and rename: the step that failed is given
// back, and whatever fails, the old file stays as it was and no temporary
// file is left beside it.
#include "console/files/safe_save.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/errors/end_request.h"
#include "console/files/file_calls.h"
#include "console/terminal/detail/crash_hand_back.h"
#include "tests/console/files/message_files_fixture.h"
#include "tests/console/terminal/terminal_test_support.h"

namespace kestrune {
namespace {

using namespace file_tests;
namespace fs = std::filesystem;

TEST(SaveByRename, GivesTheStepThatFailed) {
    struct Case {
        Fault fault;
        bool owner_required;
        std::optional<SaveStep> step;  // none: the save succeeded
        int error;
        bool replaced;  // the new content is in place
    };
    const Case cases[] = {
        {{Call::create_exclusive_at, 0, EACCES}, true, SaveStep::create, EACCES, false},
        {{Call::create_exclusive_at, 0, EEXIST, 15}, true, std::nullopt, 0, true},
        {{Call::create_exclusive_at, 0, EEXIST, 16}, true, SaveStep::create, EEXIST, false},
        // A file system that keeps no locks: the save goes on without one.
        {{Call::lock, 0, ENOLCK}, true, std::nullopt, 0, true},
        {{Call::lock, 0, EINTR}, true, std::nullopt, 0, true},
        // No second descriptor to hold the lock with.
        {{Call::duplicate, 0, EMFILE}, true, SaveStep::create, EMFILE, false},
        {{Call::fchown, 0, EPERM}, true, SaveStep::keep_owner, EPERM, false},
        {{Call::fchown, 0, EPERM}, false, std::nullopt, 0, true},
        {{Call::fchmod, 0, EPERM}, true, SaveStep::keep_mode, EPERM, false},
        {{Call::write, 0, ENOSPC}, true, SaveStep::write, ENOSPC, false},
        {{Call::write, 0, 0}, true, SaveStep::write, ENOSPC, false},  // takes nothing
        {{Call::write, 1, EIO}, true, SaveStep::write, EIO, false},   // the second block
        {{Call::write, 0, EINTR}, true, std::nullopt, 0, true},
        {{Call::fsync, 0, EIO}, true, SaveStep::sync, EIO, false},
        {{Call::close, 0, EIO}, true, SaveStep::close, EIO, false},
        {{Call::close, 0, EINTR}, true, std::nullopt, 0, true},
        {{Call::renameat, 0, EBUSY}, true, SaveStep::rename, EBUSY, false},
        {{Call::fsync, 1, EIO}, true, SaveStep::sync_directory, EIO, true},
        {{Call::fsync, 1, EINVAL}, true, std::nullopt, 0, true},
    };
    const std::string root = make_temporary_directory();
    const std::string path = root + "/FILE";
    const std::string content(700, 'N');  // two blocks
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.fault));
        put_file(path, "OLD");
        ::chmod(path.c_str(), 0604);
        struct stat old {};
        ASSERT_EQ(::stat(path.c_str(), &old), 0);
        const int directory = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(directory, 0);
        FaultySeam seam;
        seam.reset(c.fault);
        const FileCalls calls = seam.calls();
        SaveTarget target;
        target.directory = directory;
        target.name = "FILE";
        target.temporary_prefix = ".T";
        target.old_status = &old;
        target.owner_required = c.owner_required;

        const std::optional<SaveFailure> failure = save_by_rename(calls, target, content);
        ::close(directory);
        ASSERT_EQ(failure.has_value(), c.step.has_value());
        if (failure) {
            EXPECT_EQ(failure->step, *c.step);
            EXPECT_EQ(failure->error, c.error);
        }
        EXPECT_EQ(file_bytes(path), c.replaced ? content : "OLD");
        EXPECT_EQ(fs::status(path).permissions(), fs::perms(0604));
        EXPECT_EQ(entries_of(root), std::vector<std::string>{"FILE"});
    }
    fs::remove_all(root);
}

// Saves over a file of each mode in the directory: what went otherwise,
// one line each (nothing when each new file has the old one's mode).
std::string mode_mismatches(const std::string& root) {
    const mode_t modes[] = {0604, 02644, 04755, 01600, 06750, 07777};
    const std::string path = root + "/FILE";
    std::ostringstream wrong;
    for (const mode_t mode : modes) {
        put_file(path, "OLD");
        struct stat old {};
        if (::chmod(path.c_str(), mode) != 0 || ::stat(path.c_str(), &old) != 0 ||
            (old.st_mode & 07777) != mode) {
            wrong << std::oct << mode << ": the host did not take the mode\n";
            continue;
        }
        const int directory = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        SaveTarget target;
        target.directory = directory;
        target.name = "FILE";
        target.temporary_prefix = ".T";
        target.old_status = &old;
        target.owner_required = true;
        const bool saved = !save_by_rename(system_file_calls(), target, "NEW").has_value();
        ::close(directory);
        struct stat now {};
        ::stat(path.c_str(), &now);
        if (!saved || file_bytes(path) != "NEW" || now.st_ino == old.st_ino) {
            wrong << std::oct << mode << ": not saved\n";
        } else if ((now.st_mode & 07777) != mode) {
            wrong << std::oct << mode << ": the new file's mode is " << (now.st_mode & 07777)
                  << "\n";
        }
    }
    return wrong.str();
}

// The new file takes the whole mode of the old one: the set-user-id,
// set-group-id and sticky bits too, not only the permissions; also for a
// user without the privilege to keep set-id bits through a write (as root,
// a child that has become the user nobody saves as well).
TEST(SaveByRename, TheNewFileKeepsEveryBitOfTheOldMode) {
    const std::string root = make_temporary_directory();
    EXPECT_EQ(mode_mismatches(root), "");
    if (::geteuid() == 0) {
        constexpr uid_t nobody = 65534;
        ASSERT_EQ(::chown(root.c_str(), nobody, nobody), 0);
        ::unlink((root + "/FILE").c_str());
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = fork();
        if (child == 0) {
            ::close(report[0]);
            const bool became =
                ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
            const std::string wrong =
                became ? mode_mismatches(root) : std::string("cannot become nobody\n");
            const ssize_t put = ::write(report[1], wrong.data(), wrong.size());
            std::_Exit(put == static_cast<ssize_t>(wrong.size()) ? 0 : 1);
        }
        ::close(report[1]);
        std::string wrong;
        char buffer[256];
        for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
            wrong.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(report[0]);
        const std::optional<int> status = testing_terminal::wait_for_child(child);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the report was not made";
        EXPECT_EQ(wrong, "") << "as the user nobody";
    }
    fs::remove_all(root);
}

// The id of a process that has ended and been reaped.
pid_t ended_process() {
    const pid_t child = fork();
    if (child == 0) std::_Exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

SaveTarget target_in(int directory) {
    SaveTarget target;
    target.directory = directory;
    target.name = "FILE";
    target.temporary_prefix = ".T";
    return target;
}

// A save cut short by each ending the program handles leaves no temporary
// file: the termination noticed while it waits unwinds, and a fatal signal's
// handler removes it. SIGKILL leaves one, which the next save into the same
// directory removes, its process being gone.
TEST(SaveByRename, NoTemporaryFileOutlivesAnEnding) {
    struct Case {
        const char* name;
        std::function<void()> ending;  // during the first write of the save
        bool left_by_it;
    };
    const Case cases[] = {
        {"a termination", [] { throw EndRequest{}; }, false},
        {"SIGQUIT", [] { raise(SIGQUIT); }, false},
        {"SIGSEGV", [] { raise(SIGSEGV); }, false},
        {"SIGKILL", [] { raise(SIGKILL); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = make_temporary_directory();
        put_file(root + "/FILE", "OLD");
        const pid_t child = fork();
        if (child == 0) {
            install_noted_and_crash_handlers();
            FileCalls calls = system_file_calls();
            calls.write = [&c](int, const void*, std::size_t) -> ssize_t {
                c.ending();
                return -EIO;
            };
            const int directory = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            try {
                save_by_rename(calls, target_in(directory), "NEW");
            } catch (const EndRequest&) {
                std::_Exit(0);
            }
            std::_Exit(1);
        }
        ASSERT_TRUE(testing_terminal::wait_for_child(child).has_value());
        EXPECT_EQ(file_bytes(root + "/FILE"), "OLD");
        const std::vector<std::string> left = entries_of(root);
        ASSERT_EQ(left.size(), c.left_by_it ? 2u : 1u) << ::testing::PrintToString(left);
        if (c.left_by_it) {
            EXPECT_EQ(left[0],
                      ".T" + std::to_string(child) + "-" + left[0].substr(left[0].size() - 12));
        }

        const int directory = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(directory, 0);
        EXPECT_FALSE(save_by_rename(system_file_calls(), target_in(directory), "NEW").has_value());
        ::close(directory);
        EXPECT_EQ(file_bytes(root + "/FILE"), "NEW");
        EXPECT_EQ(entries_of(root), std::vector<std::string>{"FILE"});
        fs::remove_all(root);
    }
}

// Only what is plainly a temporary file of a save whose process is gone is
// swept: of this prefix and form, a regular file, not of a process that
// still runs (the program's own included).
TEST(SaveByRename, SweepsOnlyTemporaryFilesOfEndedSaves) {
    const std::string dead = std::to_string(ended_process());
    const std::string alive = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool directory;
        bool swept;
    };
    const Case cases[] = {
        {".T" + dead + "-0123456789AB", false, true},
        {".T" + alive + "-0123456789AB", false, false},
        {".T" + own + "-0123456789AB", false, false},
        {".T" + dead + "-FEDCBA987654", true, false},
        {".T" + dead + "-0123456789A", false, false},
        {".T" + dead + "-0123456789ABC", false, false},
        {".T" + dead + "-0123456789ab", false, false},
        {".T-0123456789AB", false, false},
        {".Tx" + dead + "-0123456789AB", false, false},
        {".Q" + dead + "-0123456789AB", false, false},
        {"T" + dead + "-0123456789AB", false, false},
    };
    const std::string root = make_temporary_directory();
    for (const Case& c : cases) {
        if (c.directory) {
            fs::create_directory(root + "/" + c.name);
        } else {
            put_file(root + "/" + c.name, "LEFT");
        }
    }
    const int directory = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    EXPECT_FALSE(save_by_rename(system_file_calls(), target_in(directory), "NEW").has_value());
    ::close(directory);
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(root + "/" + c.name), !c.swept) << c.name;
    }
    EXPECT_EQ(file_bytes(root + "/FILE"), "NEW");
    fs::remove_all(root);
}

// What a sweep must leave alone although its name has the form of a
// temporary file of an ended save: it is neither opened (a device or a FIFO
// could act on being opened) nor removed. A true left-over beside them is
// swept, so the sweep did look.
TEST(SaveByRename, TheSweepLeavesAloneWhatIsNoLeftOverOfItsOwn) {
    const std::string dead = std::to_string(ended_process());
    const std::string root = make_temporary_directory();
    put_file(root + "/PLAIN", "PLAIN");
    const uid_t user = ::geteuid();
    struct Case {
        std::string what;
        std::string name;
        std::function<void(const std::string& path)> make;
    };
    auto regular = [](const std::string& path) { put_file(path, "LEFT"); };
    const Case cases[] = {
        {"a link to a file of the user", ".T" + dead + "-111111111111",
         [&](const std::string& path) { fs::create_symlink(root + "/PLAIN", path); }},
        {"a link that leads nowhere", ".T" + dead + "-222222222222",
         [](const std::string& path) { fs::create_symlink("NOTHING", path); }},
        {"a directory", ".T" + dead + "-333333333333",
         [](const std::string& path) { fs::create_directory(path); }},
        {"a FIFO", ".T" + dead + "-444444444444",
         [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        // No process has such an id: these are names of no save.
        {"an id of ten digits above INT_MAX", ".T9999999999-555555555555", regular},
        {"an id of ten digits below INT_MAX", ".T1000000000-666666666666", regular},
        {"an id of twenty digits", ".T12345678901234567890-777777777777", regular},
        // A file of another user, as the host reports it (a real one is
        // made in the test below, as root).
        {"a file the host reports as another user's", ".T" + dead + "-999999999999", regular},
    };
    const std::string reported_foreign = cases[std::size(cases) - 1].name;
    const std::string left_over = ".T" + dead + "-0123456789AB";
    put_file(root + "/" + left_over, "LEFT");
    for (const Case& c : cases) c.make(root + "/" + c.name);

    std::vector<std::string> touched;  // names opened or removed by the save
    const FileCalls& host = system_file_calls();
    FileCalls calls = host;
    calls.openat = [&](int at, const std::string& name, int flags, mode_t mode) {
        touched.push_back(name);
        return host.openat(at, name, flags, mode);
    };
    calls.unlinkat = [&](int at, const std::string& name) {
        touched.push_back(name);
        return host.unlinkat(at, name);
    };
    calls.lstatat = [&](int at, const std::string& name, struct stat& status) {
        const int found = host.lstatat(at, name, status);
        if (name == reported_foreign) status.st_uid = user + 1;
        return found;
    };
    const int directory = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    std::optional<SaveFailure> failure;
    EXPECT_NO_THROW(failure = save_by_rename(calls, target_in(directory), "NEW"));
    ::close(directory);
    EXPECT_FALSE(failure.has_value());
    EXPECT_EQ(file_bytes(root + "/FILE"), "NEW");
    EXPECT_FALSE(fs::exists(root + "/" + left_over)) << "the left-over was not swept";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(fs::exists(fs::symlink_status(root + "/" + c.name))) << "removed";
        EXPECT_EQ(std::count(touched.begin(), touched.end(), c.name), 0) << "opened or removed";
    }
    EXPECT_EQ(file_bytes(root + "/PLAIN"), "PLAIN");
    fs::remove_all(root);
}

// A left-over of another user's save is that user's to remove, even for
// root, who could.
TEST(SaveByRename, TheSweepLeavesAFileOfAnotherUserAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const std::string root = make_temporary_directory();
    const std::string theirs = root + "/.T" + std::to_string(ended_process()) + "-0123456789AB";
    put_file(theirs, "LEFT");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    const int directory = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    EXPECT_FALSE(save_by_rename(system_file_calls(), target_in(directory), "NEW").has_value());
    ::close(directory);
    EXPECT_EQ(file_bytes(theirs), "LEFT");
    EXPECT_EQ(file_bytes(root + "/FILE"), "NEW");
    fs::remove_all(root);
}

// The calls of a save made elsewhere in the same directory: in another
// process namespace, a container or on another host, where the process ids
// of this one mean nothing (none of them is seen to run) and its own id may
// be any number.
FileCalls calls_elsewhere() {
    FileCalls calls = system_file_calls();
    calls.getpid = [] { return static_cast<int>(::getpid()) + 1; };
    calls.process_exists = [](int) { return false; };
    return calls;
}

// A save elsewhere into the same directory, at each moment of a save under
// way here, sweeps nothing of it: the save here holds a lock on its
// temporary file, and a name lost before the lock was taken (a sweep took
// the file just made) is noticed, and another one made.
TEST(SaveByRename, ASweepElsewhereNeverRemovesASaveUnderWay) {
    struct Case {
        const char* moment;
        Call call;   // the save elsewhere runs when the save here makes this call
        bool after;  // after the host's call, else before it
    };
    const Case cases[] = {
        {"its temporary file just made, not yet locked", Call::create_exclusive_at, true},
        {"while it writes", Call::write, false},
        {"while it syncs", Call::fsync, false},
        {"just before its rename", Call::renameat, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        const std::string root = make_temporary_directory();
        put_file(root + "/FILE", "OLD");
        const int directory = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(directory, 0);
        std::optional<std::optional<SaveFailure>> elsewhere;  // the other save's result
        auto other_save = [&] {
            if (elsewhere) return;  // once
            const FileCalls other = calls_elsewhere();
            elsewhere = save_by_rename(other, target_in(directory), "THEIRS");
        };
        const FileCalls& host = system_file_calls();
        FileCalls here = host;
        switch (c.call) {
            case Call::create_exclusive_at:
                here.create_exclusive_at = [&](int at, const std::string& name, mode_t mode) {
                    const int fd = host.create_exclusive_at(at, name, mode);
                    other_save();
                    return fd;
                };
                break;
            case Call::write:
                here.write = [&](int fd, const void* bytes, std::size_t count) {
                    other_save();
                    return host.write(fd, bytes, count);
                };
                break;
            case Call::fsync:
                here.fsync = [&](int fd) {
                    other_save();
                    return host.fsync(fd);
                };
                break;
            default:
                here.renameat = [&](int at, const std::string& from, const std::string& to) {
                    other_save();
                    return host.renameat(at, from, to);
                };
                break;
        }

        const std::optional<SaveFailure> failure =
            save_by_rename(here, target_in(directory), "MINE");
        ::close(directory);
        EXPECT_FALSE(failure.has_value())
            << "step " << static_cast<int>(failure->step) << ", errno " << failure->error;
        ASSERT_TRUE(elsewhere.has_value());
        EXPECT_FALSE(elsewhere->has_value()) << "the save elsewhere failed";
        EXPECT_EQ(file_bytes(root + "/FILE"), "MINE");  // renamed into place last
        EXPECT_EQ(entries_of(root), std::vector<std::string>{"FILE"});
        fs::remove_all(root);
    }
}

// The same with a real process namespace: a save here is slowed in its
// sync while a process in a pid namespace of its own, where no process of
// this one's id is seen, saves into the same directory with the host's own
// calls.
TEST(SaveByRename, ASaveFromAnotherPidNamespaceLeavesOneUnderWayAlone) {
    const pid_t saver = ::getpid();
    const std::string root = make_temporary_directory();
    put_file(root + "/FILE", "OLD");
    const int directory = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    std::optional<std::string> skipped;
    const FileCalls& host = system_file_calls();
    FileCalls here = host;
    bool once = false;
    here.fsync = [&](int fd) {
        if (once) return host.fsync(fd);
        once = true;
        const pid_t child = fork();
        if (child == 0) {
            // Only its children enter the new namespace.
            if (::unshare(CLONE_NEWPID) != 0) std::_Exit(10);
            const pid_t inner = fork();
            if (inner == 0) {
                // The saver's id names no process seen from here.
                if (::kill(saver, 0) == 0 || errno != ESRCH) std::_Exit(11);
                std::_Exit(save_by_rename(host, target_in(directory), "THEIRS") ? 1 : 0);
            }
            int status = 0;
            ::waitpid(inner, &status, 0);
            std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 12);
        }
        const std::optional<int> status = testing_terminal::wait_for_child(child);
        if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 10) {
            skipped = "no pid namespace can be made here (needs root)";
        } else {
            EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
                << "the save in the other namespace failed";
        }
        return host.fsync(fd);
    };
    const std::optional<SaveFailure> failure = save_by_rename(here, target_in(directory), "MINE");
    ::close(directory);
    if (skipped) {
        fs::remove_all(root);
        GTEST_SKIP() << *skipped;
    }
    EXPECT_FALSE(failure.has_value())
        << "step " << static_cast<int>(failure->step) << ", errno " << failure->error;
    EXPECT_EQ(file_bytes(root + "/FILE"), "MINE");
    EXPECT_EQ(entries_of(root), std::vector<std::string>{"FILE"});
    fs::remove_all(root);
}

// One byte through a pipe, each way, to take turns with a child.
void signal_turn(int fd) {
    ASSERT_EQ(::write(fd, "x", 1), 1);
}
bool await_turn(int fd) {
    char byte = 0;
    struct pollfd ready {
        fd, POLLIN, 0
    };
    return ::poll(&ready, 1, 10000) == 1 && ::read(fd, &byte, 1) == 1;
}

// A sweep elsewhere that has locked a temporary file just made, before its
// maker could, will remove it: the maker, finding the lock taken, gives the
// name up and saves under another, even though the name is still there when
// it looks. The sweep here is a child's save, held between its lock and the
// removal until the save here is writing.
TEST(SaveByRename, ANameWhoseLockASweepTookFirstIsGivenUp) {
    const std::string root = make_temporary_directory();
    put_file(root + "/FILE", "OLD");
    int made[2];    // here -> child: the temporary file is made
    int locked[2];  // child -> here: the child's sweep holds its lock
    int go[2];      // here -> child: the sweep may go on
    ASSERT_EQ(::pipe(made), 0);
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (!await_turn(made[0])) std::_Exit(2);
        FileCalls other = calls_elsewhere();
        const FileCalls& host = system_file_calls();
        // The sweep's look at the name once it holds the lock.
        auto looks = std::make_shared<int>(0);
        const int to_here = locked[1];
        const int from_here = go[0];
        other.lstatat = [&host, looks, to_here, from_here](int at, const std::string& name,
                                                           struct stat& status) {
            if (name != "FILE" && ++*looks == 2) {
                signal_turn(to_here);
                if (!await_turn(from_here)) std::_Exit(3);
            }
            return host.lstatat(at, name, status);
        };
        const int directory = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const bool saved = !save_by_rename(other, target_in(directory), "THEIRS").has_value();
        std::_Exit(saved && *looks >= 2 ? 0 : 1);
    }
    const FileCalls& host = system_file_calls();
    FileCalls here = host;
    bool first = true;
    here.create_exclusive_at = [&](int at, const std::string& name, mode_t mode) {
        const int fd = host.create_exclusive_at(at, name, mode);
        if (first) {
            first = false;
            signal_turn(made[1]);
            EXPECT_TRUE(await_turn(locked[0])) << "the child's sweep took no lock";
        }
        return fd;
    };
    bool released = false;
    here.write = [&](int fd, const void* bytes, std::size_t count) {
        if (!released) {
            released = true;
            signal_turn(go[1]);
        }
        return host.write(fd, bytes, count);
    };
    bool waited = false;
    std::optional<int> child_status;  // nullopt: the child did not end in time
    here.fsync = [&](int fd) {
        // The child's save is over before this one is renamed into place.
        if (!waited) {
            waited = true;
            child_status = testing_terminal::wait_for_child(child);
        }
        return host.fsync(fd);
    };
    const int directory = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    const std::optional<SaveFailure> failure = save_by_rename(here, target_in(directory), "MINE");
    ::close(directory);
    EXPECT_FALSE(failure.has_value())
        << "step " << static_cast<int>(failure->step) << ", errno " << failure->error;
    // The save elsewhere succeeded, its sweep having held the lock.
    ASSERT_TRUE(waited && child_status.has_value());
    EXPECT_TRUE(WIFEXITED(*child_status) && WEXITSTATUS(*child_status) == 0)
        << "the child's save or sweep did not go as planned";
    EXPECT_EQ(file_bytes(root + "/FILE"), "MINE");
    EXPECT_EQ(entries_of(root), std::vector<std::string>{"FILE"});
    for (int fd : {made[0], made[1], locked[0], locked[1], go[0], go[1]}) ::close(fd);
    fs::remove_all(root);
}

}  // namespace
}  // namespace kestrune
