/*
 * Fills one constant call record with POSIX functions, wrapping only open.
 */
#include "console/files/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace kestrune {

namespace {

// ::open is variadic, so its address does not fit the three-argument pointer.
int system_open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

int system_create_exclusive(const char* path, mode_t mode) {
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
}

// Entries follow the field order of FileCalls; fsync and close swapped would still compile.
const FileCalls system_calls{
    system_open, system_create_exclusive,
    ::read,      ::write,
    ::fsync,     ::rename,
    ::stat,      ::fstat,
    ::close,     ::unlink,
};

}  // namespace

const FileCalls& system_file_calls() {
    return system_calls;
}

}  // namespace kestrune
