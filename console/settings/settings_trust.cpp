// Following the settings file's links and checking the owner and mode of each
// entry that decides what is read.
#include "console/settings/settings_trust.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>

#include "console/host/path_parts.h"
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

// The walk along the path to the settings file, one component at a time as
// the kernel resolves it: a link met anywhere, in the middle of the path as
// at its end, has its text put in place of its name, and the directory that
// holds it is checked, since whoever may write that directory may point the
// link elsewhere. `resolved` is always a real path: no link and no "." or
// ".." in it.
struct TrustWalk {
    const std::string& path;  // as given, for the messages
    const FileQueries& queries;
    uid_t user;
    std::string resolved;
    std::deque<std::string> pending;
    int links = 0;
    std::string last_link;    // the last link followed, for the messages
    std::string last_target;  // its text

    std::string entry_of(const std::string& name) const {
        std::string entry = resolved;
        if (entry.back() != '/') entry += '/';
        entry += name;
        return entry;
    }

    void go_up() {
        const std::size_t slash = resolved.rfind('/');
        resolved = slash == 0 ? "/" : resolved.substr(0, slash);
    }

    // A link met on the way: its directory checked, its text walked next.
    void follow(const std::string& entry) {
        if (++links > most_links) {
            refuse(path, "the links on the way to it lead round in a loop (more than " +
                             std::to_string(most_links) + " links followed)");
        }
        struct stat directory_status {};
        const int found = queries.lstat(resolved, directory_status);
        if (found != 0) cannot_check(path, resolved, found);
        check_entry(path,
                    {"the directory that holds the link " + entry + ", " + resolved + ",", resolved,
                     "point the link elsewhere"},
                    directory_status, user);
        std::string target;
        const int read = queries.readlink(entry, target);
        if (read != 0) cannot_check(path, entry, read);
        if (target.empty()) refuse(path, "the link " + entry + " is empty");
        // An absolute target starts again at the root.
        if (target.front() == '/') resolved.assign(1, '/');
        put_path_parts_first(pending, target);
        last_link = entry;
        last_target = target;
    }

    // The file at the end of the path, and the directory that holds it.
    struct stat check_file(const std::string& entry, const struct stat& status) {
        if (!S_ISREG(status.st_mode)) {
            refuse(path, (links == 0 ? "it" : "the file it leads to, " + entry + ",") +
                             " is not a regular file, so it cannot be the settings file");
        }
        struct stat directory_status {};
        const int found = queries.lstat(resolved, directory_status);
        if (found != 0) cannot_check(path, resolved, found);
        check_entry(
            path,
            {"the directory that holds " + std::string(links == 0 ? "it" : "the file it leads to") +
                 ", " + resolved + ",",
             resolved, "replace the settings"},
            directory_status, user);
        check_entry(path,
                    {links == 0 ? "the file" : "the file it leads to, " + entry + ",", entry,
                     "change the settings"},
                    status, user);
        return status;
    }

    // A component that is not there (error: -errno): after a link, the link
    // leads nowhere.
    [[noreturn]] void missing(const std::string& entry, int error) {
        if (error == -ENOENT && !last_link.empty()) {
            refuse(path, "the link " + last_link + " leads to " + last_target +
                             ", but there is no " + entry);
        }
        cannot_check(path, entry, error);
    }

    struct stat walk() {
        for (;;) {
            if (pending.empty()) {
                // The path ends in a directory ("/etc/", "..").
                struct stat status {};
                const int found = queries.lstat(resolved, status);
                if (found != 0) cannot_check(path, resolved, found);
                refuse(path, "it is a directory, so it cannot be the settings file");
            }
            const std::string part = std::move(pending.front());
            pending.pop_front();
            if (part == "..") {
                go_up();
                continue;
            }
            const std::string entry = entry_of(part);
            struct stat status {};
            const int found = queries.lstat(entry, status);
            if (found != 0) missing(entry, found);
            if (S_ISLNK(status.st_mode)) {
                follow(entry);
                continue;
            }
            if (pending.empty()) return check_file(entry, status);
            if (!S_ISDIR(status.st_mode)) cannot_check(path, entry, -ENOTDIR);
            resolved = entry;
        }
    }
};

}  // namespace

struct stat check_settings_trust(const std::string& path, const FileQueries& queries) {
    TrustWalk walk{path, queries, queries.geteuid(), "/", {}, 0, {}, {}};
    if (!path.starts_with('/')) {
        // A relative path starts from the working directory, as it really is.
        const int found = queries.realpath(".", walk.resolved);
        if (found != 0) cannot_check(path, ".", found);
    }
    put_path_parts_first(walk.pending, path);
    return walk.walk();
}

}  // namespace kestrune
