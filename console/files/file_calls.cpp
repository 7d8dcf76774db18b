#include "console/files/file_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

namespace kestrune {

namespace {

// Turns O_NONBLOCK on or off on an open descriptor, its other flags kept.
int system_change_nonblocking(int fd, bool on) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return -errno;
    return posix_result(::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK));
}

// The C library may not wrap openat2, so it is called by its number; a
// build for a system that does not know the number has no such call.
int system_open_beneath(int directory, const std::string& path, int flags) {
#ifdef SYS_openat2
    // Zeroed because the kernel refuses a mode other than 0 when no file is to be created.
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, directory, path.c_str(), &how, sizeof how);
    return fd >= 0 ? static_cast<int>(fd) : -errno;
#else
    (void)directory;
    (void)path;
    (void)flags;
    return -ENOSYS;
#endif
}

int system_readlinkat(int directory, const std::string& name, std::string& target) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlinkat(directory, name.c_str(), buffer, sizeof buffer);
    if (length < 0) return -errno;
    // readlinkat cuts a long text without saying so and adds no ending zero. A full buffer may
    // therefore hold a cut text and is refused; one byte less is known to be whole.
    if (static_cast<std::size_t>(length) == sizeof buffer) return -ENAMETOOLONG;
    target.assign(buffer, static_cast<std::size_t>(length));
    return 0;
}

int system_getcwd(std::string& directory) {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return -errno;
    directory = buffer;
    return 0;
}

// Names are added behind whatever names already holds, in the order the host gives them, which is
// not sorted.
int system_list_directory(int directory, std::vector<std::string>& names) {
    // A descriptor of its own to read: the directory's may be O_PATH, and
    // closedir closes what it reads.
    const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        // Saved first, because close may overwrite errno. No stream took fd over, so it is closed
        // here; after success closedir does that.
        const int error = errno;
        ::close(fd);
        return -error;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    return 0;
}

int system_lock(int fd, bool exclusive) {
#ifdef F_OFD_SETLK
    struct flock whole {};
    whole.l_type = exclusive ? F_WRLCK : F_RDLCK;
    whole.l_whence = SEEK_SET;  // from the start, l_len 0: to the end, however long
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return 0;
    // A lock held elsewhere is reported as either.
    return errno == EACCES ? -EAGAIN : -errno;
#else
    (void)fd;
    (void)exclusive;
    return -ENOLCK;
#endif
}

bool system_process_exists(int pid) {
    // Signal 0 only checks and delivers nothing. A refusal with EPERM still proves the process is
    // there, so only ESRCH gives false. pid has to be above 0, since kill takes 0 and negative
    // numbers for groups of processes.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

void add_directory_calls(FileCalls& calls) {
    calls.openat = [](int directory, const std::string& path, int flags, mode_t mode) {
        return posix_result(::openat(directory, path.c_str(), flags, mode));
    };
    calls.open_beneath = system_open_beneath;
    calls.lstatat = [](int directory, const std::string& name, struct stat& status) {
        return posix_result(::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW));
    };
    calls.readlinkat = system_readlinkat;
    calls.create_exclusive_at = [](int directory, const std::string& name, mode_t mode) {
        constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
        return posix_result(::openat(directory, name.c_str(), flags, mode));
    };
    calls.renameat = [](int directory, const std::string& from, const std::string& to) {
        return posix_result(::renameat(directory, from.c_str(), directory, to.c_str()));
    };
    calls.unlinkat = [](int directory, const std::string& name) {
        return posix_result(::unlinkat(directory, name.c_str(), 0));
    };
    calls.list_directory = system_list_directory;
    calls.lock = system_lock;
    calls.duplicate = [](int fd) { return posix_result(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); };
}

FileCalls make_system_calls() {
    FileCalls calls;
    static_cast<FileQueries&>(calls) = host_file_queries();
    calls.process_exists = system_process_exists;
    calls.getpid = [] { return static_cast<int>(::getpid()); };
    calls.write = [](int fd, const void* buffer, std::size_t count) {
        return posix_result(::write(fd, buffer, count));
    };
    calls.fsync = [](int fd) { return posix_result(::fsync(fd)); };
    calls.stat = [](const std::string& path, struct stat& status) {
        return posix_result(::stat(path.c_str(), &status));
    };
    calls.access = [](const std::string& path, int mode) {
        return posix_result(::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS));
    };
    calls.fchown = [](int fd, uid_t owner, gid_t group) {
        return posix_result(::fchown(fd, owner, group));
    };
    calls.fchmod = [](int fd, mode_t mode) { return posix_result(::fchmod(fd, mode)); };
    calls.clear_nonblocking = [](int fd) { return system_change_nonblocking(fd, false); };
    calls.tcgetattr = [](int fd, termios& mode) { return posix_result(::tcgetattr(fd, &mode)); };
    calls.tcsetattr = [](int fd, const termios& mode) {
        return posix_result(::tcsetattr(fd, TCSANOW, &mode));
    };
    calls.getcwd = system_getcwd;
    add_directory_calls(calls);
    calls.wait = [](int fd, short events) { return wait_for_descriptor(fd, events, -1); };
    calls.set_nonblocking = [](int fd) { return system_change_nonblocking(fd, true); };
    return calls;
}

}  // namespace

const FileCalls& system_file_calls() {
    // Built once, at the first call, and kept until the program ends, so callers may hold on to
    // the reference.
    static const FileCalls calls = make_system_calls();
    return calls;
}

}  // namespace kestrune
