#include "console/files/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "console/files/file_calls.h"
#include "console/host/descriptor.h"
#include "console/host/path_parts.h"

namespace kestrune {

namespace {

constexpr int directory_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The kernel may report that it could not rule out a rename or a mount that
// would let a ".." escape while it resolved the name; the call may then be
// repeated. After that many attempts the walk takes over.
constexpr int kernel_attempts = 4;

// The walk from the root: the directories entered so far are held open, so
// ".." goes back to the one a directory was entered from and never above the
// root, and a directory renamed meanwhile is still the one entered.
struct Walk {
    const FileCalls& calls;
    int root;
    std::vector<Descriptor> entered;  // below the root, the innermost last
    std::deque<std::string> pending;
    int links = 0;

    int current() const { return entered.empty() ? root : entered.back().fd(); }

    // One part: 0, or -errno.
    int step(const std::string& part) {
        if (part == "..") {
            if (entered.empty()) return -EXDEV;
            entered.pop_back();
            return 0;
        }
        // O_PATH with O_NOFOLLOW opens a link as itself instead of following it.
        const int fd = calls.openat(current(), part, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd < 0) return fd;
        Descriptor opened(calls.close, fd);
        struct stat status {};
        const int found = calls.fstat(fd, status);
        if (found != 0) return found;
        if (S_ISLNK(status.st_mode)) return follow(fd);
        if (!S_ISDIR(status.st_mode)) return -ENOTDIR;
        entered.push_back(std::move(opened));
        return 0;
    }

    // A link's text takes its place among the parts still to be walked. The
    // text of a link into the kernel's own objects (/proc/self/fd/...) is
    // absolute or names nothing here, so such a link leads nowhere either.
    int follow(int link) {
        if (++links > most_links) return -ELOOP;
        std::string target;
        const int read = calls.readlinkat(link, "", target);
        if (read != 0) return read;
        if (target.empty()) return -ENOENT;
        if (target.front() == '/') return -EXDEV;
        put_path_parts_first(pending, target);
        return 0;
    }
};

int walk_to_directory(const FileCalls& calls, int root, const std::string& path) {
    Walk walk{calls, root, {}, {}, 0};
    put_path_parts_first(walk.pending, path);
    while (!walk.pending.empty()) {
        const std::string part = std::move(walk.pending.front());
        walk.pending.pop_front();
        const int stepped = walk.step(part);
        if (stepped != 0) return stepped;
    }
    if (walk.entered.empty()) return calls.openat(root, ".", directory_flags, 0);
    return walk.entered.back().release();
}

}  // namespace

int open_directory_beneath(const FileCalls& calls, int root, const std::string& path) {
    const std::string relative = path.empty() ? "." : path;
    for (int attempt = 0; attempt < kernel_attempts; ++attempt) {
        const int fd = calls.open_beneath(root, relative, directory_flags);
        // A kernel without the call reports ENOSYS; a sandbox that does not
        // know it may refuse it with EPERM instead. The walk refuses what
        // the host refuses, so trying it costs no more than a second look.
        if (fd == -ENOSYS || fd == -EPERM) break;
        if (fd != -EAGAIN) return fd;
    }
    return walk_to_directory(calls, root, path);
}

}  // namespace kestrune
