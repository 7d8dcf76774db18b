// Whether the settings file may be believed. Its printer commands run as the
// user and its drives say where message files are read and written, so a
// file that someone else could change would hand that someone the user's
// account. As sshd does with the files it reads for a user, the file is
// trusted only when it belongs to root or to the user running kestrune and
// neither its group nor others may write it; the same holds for the
// directory that holds it, since whoever may write a directory may put
// another file in the settings file's place.
//
// The path is walked one component at a time, as the kernel resolves it: a
// link met anywhere on the way, in the middle of the path as at its end, is
// followed, and the directory that holds it is checked as well, since whoever
// may write it may point the link elsewhere. The file at the end is checked
// as the one read: a regular file, not a FIFO, a device or a directory; a
// link that leads nowhere or round in a loop is refused for what it is.
// Other directories further up are not checked: a tree made under umask 002
// has group-writable directories whose group is the user's own, and telling
// those from shared ones would take the group database.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace kestrune {

// What reading the settings file asks of the system, so that tests can answer
// for owners and users that they cannot make. The convention of the file
// seam (console/files/file_calls.h): a call that can fail gives a negative
// errno value when it fails, never through errno, and otherwise what its
// POSIX namesake gives on success.
struct FileQueries {
    // lstat(2): 0.
    std::function<int(const std::string& path, struct stat& status)> link_status;
    // readlink(2): 0, with the link's target as it is written.
    std::function<int(const std::string& path, std::string& target)> link_target;
    // realpath(3): 0, with the real path; asked for the working directory,
    // where a relative path starts, and by kestrune-passwd for the settings
    // file it updates.
    std::function<int(const std::string& path, std::string& real)> real_path;
    // geteuid(2).
    std::function<uid_t()> effective_user;
    // open(2) for reading (close-on-exec), without waiting (O_NONBLOCK), so
    // that a FIFO in the file's place does not hold the start up: a
    // descriptor.
    std::function<int(const std::string& path)> open_for_reading;
    // fstat(2): 0.
    std::function<int(int fd, struct stat& status)> fstat;
    // read(2): the bytes read, 0 at the end; -EINTR is the caller's to repeat.
    std::function<ssize_t(int fd, void* buffer, std::size_t count)> read;
    // close(2): the descriptor is released even when the call fails.
    std::function<int(int fd)> close;
};

// The system's own answers.
FileQueries host_file_queries();

// Checks the settings file at `path` and the directories that decide what is
// found there. Gives the status of the file that was checked, so that the
// caller can tell it is the one it opened; throws SettingsError for `path`,
// naming what is wrong and how to put it right.
struct stat check_settings_trust(const std::string& path, const FileQueries& queries);

}  // namespace kestrune
