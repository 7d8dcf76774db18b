// The calls on files that every file seam makes, in one record so that tests
// can answer for owners, users and failures that they cannot make: the
// settings file's checks and reading ask only these, and the message files'
// seam (FileCalls, console/files/file_calls.h) is this record and more. Each
// call has the name of its POSIX namesake. The convention of the file seams:
// a call that can fail gives a negative errno value when it fails, never
// through errno, and otherwise what its POSIX namesake gives on success.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>

namespace kestrune {

// What a POSIX call gave, in the seams' convention: its own result (a
// count, a descriptor, 0), or -errno where it gave -1.
template <typename Result>
Result posix_result(Result result) {
    return result < 0 ? static_cast<Result>(-errno) : result;
}

struct FileQueries {
    // open(2): a descriptor.
    std::function<int(const std::string& path, int flags, mode_t mode)> open;
    // read(2): the bytes read, 0 at the end; -EINTR is the caller's to repeat.
    std::function<ssize_t(int fd, void* buffer, std::size_t count)> read;
    // close(2): the descriptor is released even when the call fails.
    std::function<int(int fd)> close;
    // fstat(2): 0.
    std::function<int(int fd, struct stat& status)> fstat;
    // lstat(2): 0.
    std::function<int(const std::string& path, struct stat& status)> lstat;
    // readlink(2): 0, with the link's target as it is written.
    std::function<int(const std::string& path, std::string& target)> readlink;
    // realpath(3): 0, with the real path; asked for the working directory,
    // where a relative path starts, and by kestrune-passwd for the settings
    // file it updates.
    std::function<int(const std::string& path, std::string& real)> realpath;
    // geteuid(2).
    std::function<uid_t()> geteuid;
};

// How the settings file is opened: for reading (close-on-exec), without
// waiting (O_NONBLOCK), so that a FIFO in the file's place does not hold the
// start up.
inline constexpr int read_without_waiting = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

// The system's own answers.
FileQueries host_file_queries();

}  // namespace kestrune
