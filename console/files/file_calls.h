// The host calls that message files (and kestrune-passwd's checks and save
// of a settings file) make, gathered in one record so that tests can stand in for
// the operating system and produce failures (a full disk during fsync, a busy
// file) that cannot be made for real. No code of the message files calls the
// operating system except through this record.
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
#include <vector>

#include "console/signals/signal_pipe.h"

namespace kestrune {

struct FileCalls {
    // open(2): a descriptor.
    std::function<int(const std::string& path, int flags, mode_t mode)> open;
    // read(2) and write(2): the bytes moved; 0 from read is the end.
    std::function<ssize_t(int fd, void* buffer, std::size_t count)> read;
    std::function<ssize_t(int fd, const void* buffer, std::size_t count)> write;
    std::function<int(int fd)> fsync;
    // close(2): the descriptor is released even when the call fails.
    std::function<int(int fd)> close;
    // stat(2), fstat(2).
    std::function<int(const std::string& path, struct stat& status)> stat;
    std::function<int(int fd, struct stat& status)> fstat;
    // faccessat(2) from the working directory with AT_EACCESS: 0 when the
    // effective user may use the path as `mode` (W_OK, X_OK, ...) asks.
    std::function<int(const std::string& path, int mode)> access;
    std::function<int(int fd, uid_t owner, gid_t group)> fchown;
    std::function<int(int fd, mode_t mode)> fchmod;
    // Clears O_NONBLOCK on an open descriptor (fcntl F_GETFL, F_SETFL).
    std::function<int(int fd)> clear_nonblocking;
    // tcgetattr(3), and tcsetattr(3) with TCSANOW.
    std::function<int(int fd, termios& mode)> tcgetattr;
    std::function<int(int fd, const termios& mode)> tcsetattr;
    // getcwd(3): the working directory.
    std::function<int(std::string& directory)> getcwd;

    // -----------------------------------------------------------------------
    // Calls relative to an open directory (a descriptor, possibly opened with
    // O_PATH), through which a file name is resolved beneath its drive's
    // root and its file saved in the directory that was reached.

    // openat(2).
    std::function<int(int directory, const std::string& path, int flags, mode_t mode)> openat;
    // openat2(2) with RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS: every part of
    // the path, and every link met on the way, is resolved inside the
    // directory; -EXDEV for a ".." or a link that leads out of it and for an
    // absolute link. -ENOSYS where the kernel lacks the call: names are then
    // walked by hand instead (a stand-in gives -ENOSYS to have that done).
    std::function<int(int directory, const std::string& path, int flags)> open_beneath;
    // fstatat(2) with AT_SYMLINK_NOFOLLOW: a link as the link itself.
    std::function<int(int directory, const std::string& name, struct stat& status)> lstatat;
    // readlinkat(2): the text of a link. An empty name reads the link that
    // the descriptor itself stands for (opened with O_PATH | O_NOFOLLOW).
    std::function<int(int directory, const std::string& name, std::string& target)> readlinkat;
    // Creates a new file in the directory for writing only, failing with
    // -EEXIST when the name is taken (a link included); the mode is narrowed
    // by the umask, as openat(2) does.
    std::function<int(int directory, const std::string& name, mode_t mode)> create_exclusive_at;
    // renameat(2) from one name to another in the same directory.
    std::function<int(int directory, const std::string& from, const std::string& to)> renameat;
    // unlinkat(2) of a file.
    std::function<int(int directory, const std::string& name)> unlinkat;
    // The names in the directory (readdir(3) of it opened as "."), "." and
    // ".." left out: 0, or -errno.
    std::function<int(int directory, std::vector<std::string>& names)> list_directory;

    // A lock on a whole open file, held by its open file description (an OFD
    // lock, fcntl F_OFD_SETLK): until every descriptor of that description
    // is closed, or the process holding it ends. `exclusive` asks for a write
    // lock (the descriptor open for writing), otherwise a read lock (open
    // for reading). Never waits: -EAGAIN when another description holds a
    // lock that conflicts, on this host or on any other that shares the file
    // system; another -errno when the file system keeps no locks.
    std::function<int(int fd, bool exclusive)> lock;
    // fcntl F_DUPFD_CLOEXEC: a second descriptor of the same open file
    // description, which keeps its lock after the first is closed.
    std::function<int(int fd)> duplicate;

    // -----------------------------------------------------------------------
    // Whether a process of this id exists (kill(2) with signal 0 finds it,
    // or finds it is not ours to signal): the owner of a save's temporary
    // file may still be writing it.
    std::function<bool(int pid)> process_exists;
    // getpid(2) and geteuid(2): the program's own process and user.
    std::function<int()> getpid;
    std::function<uid_t()> geteuid;

    // -----------------------------------------------------------------------
    // Waiting for a channel's descriptor.

    // Waits until the descriptor is ready for `events` (POLLIN before a
    // read, POLLOUT before a write) or a termination is noted; no time
    // limit. Every read and write of a channel waits here first, so that a
    // device with nothing to say cannot make the program deaf to an ending.
    std::function<Readiness(int fd, short events)> wait;
    // Sets O_NONBLOCK on an open descriptor (fcntl F_GETFL, F_SETFL), so
    // that a device's read tells "nothing yet" (-EAGAIN) from "nobody left
    // to write" (0, as a FIFO without a writer gives).
    std::function<int(int fd)> set_nonblocking;
};

// The operating system's calls.
const FileCalls& system_file_calls();

}  // namespace kestrune
