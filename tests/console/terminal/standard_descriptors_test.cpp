// Standard streams the program was started without. Each case runs in a
// child process, which closes some of its own descriptors 0 to 2 first.
#include "console/terminal/standard_descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/console/terminal/terminal_test_support.h"

namespace kestrune {
namespace {

using testing_terminal::wait_for_child;

// The file that a descriptor leads to, as device and inode.
bool same_file(int fd, const struct stat& file) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && status.st_dev == file.st_dev &&
           status.st_ino == file.st_ino && status.st_rdev == file.st_rdev;
}

// The closed ones lead to /dev/null afterwards, readable as standard input
// and writable as output and error; the open ones still lead where they
// did; and the next descriptor opened is above 2.
TEST(StandardDescriptors, ClosedOnesAreOpenedOnDevNull) {
    const std::vector<std::vector<int>> cases = {{}, {0}, {1}, {2}, {0, 2}, {1, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : cases) {
        SCOPED_TRACE(::testing::PrintToString(closed));
        pid_t child = fork();
        if (child == 0) {
            // The open ones lead to a pipe of the test's own.
            int ends[2];
            if (pipe(ends) != 0) std::_Exit(2);
            struct stat before[3] = {};
            for (int fd = 0; fd <= 2; ++fd) {
                if (::dup2(ends[fd == 0 ? 0 : 1], fd) != fd) std::_Exit(2);
                ::fstat(fd, &before[fd]);
            }
            ::close(ends[0]);
            ::close(ends[1]);
            for (int fd : closed) ::close(fd);
            if (open_closed_standard_descriptors() != 0) std::_Exit(3);
            struct stat null {};
            if (::stat("/dev/null", &null) != 0) std::_Exit(2);
            for (int fd = 0; fd <= 2; ++fd) {
                const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
                if (!same_file(fd, was_closed ? null : before[fd])) std::_Exit(10 + fd);
                const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
                if (was_closed && mode != (fd == 0 ? O_RDONLY : O_WRONLY)) std::_Exit(20 + fd);
            }
            const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            std::_Exit(next > 2 ? 0 : 30);
        }
        std::optional<int> status = wait_for_child(child);
        ASSERT_TRUE(status && WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0)
            << "1x: descriptor x leads elsewhere; 2x: its mode; 30: 0 to 2 not all taken";
    }
}

}  // namespace
}  // namespace kestrune
