// The one save by temporary file and rename: the step that failed is given
// back, and whatever fails, the old file stays as it was and no temporary
// file is left beside it.
#include "console/files/safe_save.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/errors/end_request.h"
#include "console/files/file_calls.h"
#include "console/terminal/signals.h"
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
            install_signal_handlers();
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

}  // namespace
}  // namespace kestrune
