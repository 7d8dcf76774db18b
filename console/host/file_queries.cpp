#include "console/host/file_queries.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace kestrune {

FileQueries host_file_queries() {
    FileQueries queries;
    queries.open = [](const std::string& path, int flags, mode_t mode) {
        return posix_result(::open(path.c_str(), flags, mode));
    };
    queries.read = [](int fd, void* buffer, std::size_t count) {
        return posix_result(::read(fd, buffer, count));
    };
    queries.close = [](int fd) { return posix_result(::close(fd)); };
    queries.fstat = [](int fd, struct stat& status) { return posix_result(::fstat(fd, &status)); };
    queries.lstat = [](const std::string& path, struct stat& status) {
        return posix_result(::lstat(path.c_str(), &status));
    };
    queries.readlink = [](const std::string& path, std::string& target) {
        target.assign(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return -errno;
        if (static_cast<std::size_t>(length) == target.size()) return -ENAMETOOLONG;
        target.resize(static_cast<std::size_t>(length));
        return 0;
    };
    queries.realpath = [](const std::string& path, std::string& real) {
        std::unique_ptr<char, decltype(&std::free)> found(::realpath(path.c_str(), nullptr),
                                                          &std::free);
        if (!found) return -errno;
        real = found.get();
        return 0;
    };
    queries.geteuid = [] { return ::geteuid(); };
    return queries;
}

}  // namespace kestrune
