#include "console/files/file_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kestrune {

namespace {

// The POSIX result of a call that gives 0 or -1: 0, or -errno.
int result_of(int status) {
    return status == 0 ? 0 : -errno;
}

// The POSIX result of a call that gives a count or a descriptor, or -1.
template <typename Count>
Count count_of(Count count) {
    return count >= 0 ? count : static_cast<Count>(-errno);
}

int system_clear_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return -errno;
    return result_of(::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK));
}

int system_realpath(const std::string& path, std::string& resolved) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return -errno;
    resolved = buffer;
    return 0;
}

int system_getcwd(std::string& directory) {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return -errno;
    directory = buffer;
    return 0;
}

FileCalls make_system_calls() {
    FileCalls calls;
    calls.open = [](const std::string& path, int flags, mode_t mode) {
        return count_of(::open(path.c_str(), flags, mode));
    };
    calls.create_exclusive = [](const std::string& path, mode_t mode) {
        return count_of(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode));
    };
    calls.read = [](int fd, void* buffer, std::size_t count) {
        return count_of(::read(fd, buffer, count));
    };
    calls.write = [](int fd, const void* buffer, std::size_t count) {
        return count_of(::write(fd, buffer, count));
    };
    calls.fsync = [](int fd) { return result_of(::fsync(fd)); };
    calls.close = [](int fd) { return result_of(::close(fd)); };
    calls.rename = [](const std::string& from, const std::string& to) {
        return result_of(::rename(from.c_str(), to.c_str()));
    };
    calls.unlink = [](const std::string& path) { return result_of(::unlink(path.c_str())); };
    calls.stat = [](const std::string& path, struct stat& status) {
        return result_of(::stat(path.c_str(), &status));
    };
    calls.lstat = [](const std::string& path, struct stat& status) {
        return result_of(::lstat(path.c_str(), &status));
    };
    calls.fstat = [](int fd, struct stat& status) { return result_of(::fstat(fd, &status)); };
    calls.fchown = [](int fd, uid_t owner, gid_t group) {
        return result_of(::fchown(fd, owner, group));
    };
    calls.fchmod = [](int fd, mode_t mode) { return result_of(::fchmod(fd, mode)); };
    calls.realpath = system_realpath;
    calls.clear_nonblocking = system_clear_nonblocking;
    calls.tcgetattr = [](int fd, termios& mode) { return result_of(::tcgetattr(fd, &mode)); };
    calls.tcsetattr = [](int fd, const termios& mode) {
        return result_of(::tcsetattr(fd, TCSANOW, &mode));
    };
    calls.getcwd = system_getcwd;
    return calls;
}

}  // namespace

const FileCalls& system_file_calls() {
    static const FileCalls calls = make_system_calls();
    return calls;
}

}  // namespace kestrune
