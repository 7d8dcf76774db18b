// The one save by temporary file and rename: the step that failed is given
// back, and whatever fails, the old file stays as it was and no temporary
// file is left beside it.
#include "console/files/safe_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/console/files/message_files_fixture.h"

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

}  // namespace
}  // namespace kestrune
