// The host calls that message files make, gathered in one record so that
// tests can stand in for the operating system and produce failures (a full
// disk during fsync, a busy file) that cannot be made for real. No code of
// the message files calls the operating system except through this record.
//
// The convention of every device seam (PrinterCalls in
// console/printer/printer_calls.h follows it too): each call is a
// std::function member; a call that can fail gives a negative errno value
// when it fails, never through errno, and otherwise what its POSIX namesake
// gives on success (a descriptor, a byte count, 0). An interrupted call gives
// -EINTR; whether it is repeated is the caller's decision.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <functional>
#include <string>

namespace kestrune {

struct FileCalls {
    // open(2): a descriptor.
    std::function<int(const std::string& path, int flags, mode_t mode)> open;
    // Creates a new file for writing only, failing with -EEXIST when the name
    // is taken; the mode is narrowed by the umask, as open(2) does.
    std::function<int(const std::string& path, mode_t mode)> create_exclusive;
    // read(2) and write(2): the bytes moved; 0 from read is the end.
    std::function<ssize_t(int fd, void* buffer, std::size_t count)> read;
    std::function<ssize_t(int fd, const void* buffer, std::size_t count)> write;
    std::function<int(int fd)> fsync;
    // close(2): the descriptor is released even when the call fails.
    std::function<int(int fd)> close;
    std::function<int(const std::string& from, const std::string& to)> rename;
    std::function<int(const std::string& path)> unlink;
    // stat(2), lstat(2), fstat(2).
    std::function<int(const std::string& path, struct stat& status)> stat;
    std::function<int(const std::string& path, struct stat& status)> lstat;
    std::function<int(int fd, struct stat& status)> fstat;
    std::function<int(int fd, uid_t owner, gid_t group)> fchown;
    std::function<int(int fd, mode_t mode)> fchmod;
    // realpath(3): the absolute path with every link resolved.
    std::function<int(const std::string& path, std::string& resolved)> realpath;
    // Clears O_NONBLOCK on an open descriptor (fcntl F_GETFL, F_SETFL).
    std::function<int(int fd)> clear_nonblocking;
    // tcgetattr(3), and tcsetattr(3) with TCSANOW.
    std::function<int(int fd, termios& mode)> tcgetattr;
    std::function<int(int fd, const termios& mode)> tcsetattr;
    // getcwd(3): the working directory.
    std::function<int(std::string& directory)> getcwd;
};

// The operating system's calls.
const FileCalls& system_file_calls();

}  // namespace kestrune
