// Following the settings file's links and checking the owner and mode of each
// entry that decides what is read.
#include "console/settings/settings_trust.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "console/settings/settings_error.h"

namespace kestrune {
namespace {

// As many links as the kernel follows in one path before it gives ELOOP.
constexpr int most_links = 40;

[[noreturn]] void refuse(const std::string& path, std::string message) {
    throw SettingsError{path, 0, std::move(message)};
}

// error: a negative errno value, as the queries give it.
[[noreturn]] void cannot_check(const std::string& path, const std::string& entry, int error) {
    refuse(path, "cannot check " + entry + ": " + std::strerror(-error));
}

// The result of a POSIX call that sets errno: -errno when it failed.
int result_of(int result) {
    return result < 0 ? -errno : result;
}

std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// One entry that decides what is read: how messages name it, its path for
// the commands that put it right, and what its writer could do.
struct Entry {
    std::string named;  // "the file", "the directory that holds it, /etc", ...
    std::string path;
    const char* harm;  // "change the settings", ...
};

void check_entry(const std::string& settings_path, const Entry& entry, const struct stat& status,
                 uid_t user) {
    if (status.st_uid != 0 && status.st_uid != user) {
        const std::string owner = "user " + std::to_string(status.st_uid);
        refuse(settings_path, entry.named + " belongs to " + owner +
                                  ", not to root or to the user running kestrune (user " +
                                  std::to_string(user) + "), so " + owner + " could " + entry.harm +
                                  "; give it to root: chown root " + entry.path);
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        refuse(settings_path, entry.named + " is writable by group or others (mode " +
                                  mode_text(status.st_mode) + "), so they could " + entry.harm +
                                  "; make it writable by its owner only: chmod go-w " + entry.path);
    }
}

}  // namespace

FileQueries host_file_queries() {
    FileQueries queries;
    queries.link_status = [](const std::string& path, struct stat& status) {
        return result_of(::lstat(path.c_str(), &status));
    };
    queries.link_target = [](const std::string& path, std::string& target) {
        target.assign(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return -errno;
        if (static_cast<std::size_t>(length) == target.size()) return -ENAMETOOLONG;
        target.resize(static_cast<std::size_t>(length));
        return 0;
    };
    queries.real_path = [](const std::string& path, std::string& real) {
        std::unique_ptr<char, decltype(&std::free)> found(::realpath(path.c_str(), nullptr),
                                                          &std::free);
        if (!found) return -errno;
        real = found.get();
        return 0;
    };
    queries.effective_user = [] { return ::geteuid(); };
    queries.open_for_reading = [](const std::string& path) {
        return result_of(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    };
    queries.fstat = [](int fd, struct stat& status) { return result_of(::fstat(fd, &status)); };
    queries.read = [](int fd, void* buffer, std::size_t count) -> ssize_t {
        const ssize_t got = ::read(fd, buffer, count);
        return got < 0 ? -errno : got;
    };
    queries.close = [](int fd) { return result_of(::close(fd)); };
    return queries;
}

struct stat check_settings_trust(const std::string& path, const FileQueries& queries) {
    namespace fs = std::filesystem;
    const uid_t user = queries.effective_user();
    fs::path current(path);
    for (int links = 0;; ++links) {
        if (links > most_links) cannot_check(path, path, -ELOOP);
        // The entry's name in the real directory that holds it.
        const std::string parent = current.has_parent_path() ? current.parent_path().string() : ".";
        std::string directory;
        const int found = queries.real_path(parent, directory);
        if (found != 0) cannot_check(path, parent, found);
        const std::string entry = (fs::path(directory) / current.filename()).string();
        struct stat directory_status {};
        struct stat status {};
        const int directory_found = queries.link_status(directory, directory_status);
        if (directory_found != 0) cannot_check(path, directory, directory_found);
        const int entry_found = queries.link_status(entry, status);
        if (entry_found != 0) cannot_check(path, entry, entry_found);
        const bool is_link = S_ISLNK(status.st_mode);
        const std::string held = is_link      ? "the link " + entry
                                 : links == 0 ? "it"
                                              : "the file it leads to";
        check_entry(path,
                    {"the directory that holds " + held + ", " + directory + ",", directory,
                     is_link ? "point the link elsewhere" : "replace the settings"},
                    directory_status, user);
        if (!is_link) {
            check_entry(path,
                        {links == 0 ? "the file" : "the file it leads to, " + entry + ",", entry,
                         "change the settings"},
                        status, user);
            return status;
        }
        std::string target;
        const int read = queries.link_target(entry, target);
        if (read != 0) cannot_check(path, entry, read);
        current = fs::path(directory) / target;  // an absolute target replaces the directory
    }
}

}  // namespace kestrune
