// The file-system calls that message files make, gathered in one record of
// function pointers so that tests can stand in for the operating system and
// produce failures (a full disk during fsync, a busy file) that cannot be
// made for real. Every call follows its POSIX namesake: -1 and errno on
// failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace kestrune {

struct FileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    // Creates a new file for writing only, failing with EEXIST when the name
    // is taken; the mode is narrowed by the umask, as open(2) does.
    int (*create_exclusive)(const char* path, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*stat)(const char* path, struct stat* status);
    int (*fstat)(int fd, struct stat* status);
    int (*close)(int fd);
    int (*unlink)(const char* path);
};

// The operating system's calls.
const FileCalls& system_file_calls();

}  // namespace kestrune
