#include "console/files/host_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "console/errors/run_error.h"
#include "console/files/file_calls.h"
#include "console/files/message_files.h"
#include "console/settings/settings.h"

namespace kestrune {

namespace {

constexpr std::size_t drive_c = 2;

// The directory of a drive: drive C: is the current drive; the others are
// settings. A drive that is not set, or whose directory is missing, is not
// available.
std::string drive_directory(const MessageFiles& files, char drive) {
    std::string directory;
    if (drive == 'C') {
        directory = files.current_drive_directory;
    } else if (drive >= 'A' && drive <= 'Z' && files.settings != nullptr) {
        directory = files.settings->drives[static_cast<std::size_t>(drive - 'A')];
    }
    if (directory.empty()) raise_error(err_device_unavailable);
    struct stat status {};
    if (files.calls.stat(directory, status) != 0 || !S_ISDIR(status.st_mode)) {
        raise_error(err_device_unavailable);
    }
    return directory;
}

// Whether the directory that should hold a file is missing from the host.
bool directory_missing(const FileCalls& calls, const std::string& directory) {
    struct stat status {};
    const int result = calls.stat(directory, status);
    if (result != 0) return result == -ENOENT || result == -ENOTDIR;
    return !S_ISDIR(status.st_mode);
}

}  // namespace

std::string join_path(std::string directory, const std::string& part) {
    if (directory.empty() || directory.back() != '/') directory += '/';
    return directory + part;
}

std::string starting_drive_directory(const Settings& settings, const FileCalls& calls) {
    std::string directory = settings.drives[drive_c];
    if (directory.empty() && calls.getcwd(directory) != 0) directory.clear();
    return directory;
}

FileTarget target_of(const MessageFiles& files, std::string_view name) {
    if (std::optional<char> drive = relative_name_drive(name)) drive_directory(files, *drive);
    return resolve_file_name(name);
}

HostFile host_file(const MessageFiles& files, const FileTarget& target) {
    HostFile host;
    host.directory = drive_directory(files, target.drive);
    host.path = host.directory;
    for (std::size_t i = 0; i < target.parts.size(); ++i) {
        host.path = join_path(host.path, target.parts[i]);
        if (i + 1 < target.parts.size()) host.directory = host.path;
    }
    return host;
}

void require_directory(const FileCalls& calls, const std::string& directory) {
    struct stat status {};
    const int result = calls.stat(directory, status);
    if (result != 0) {
        if (result == -EACCES) raise_error(err_path_file_access_error);
        raise_error(err_path_not_found);
    }
    if (!S_ISDIR(status.st_mode)) raise_error(err_path_not_found);
}

void raise_open_failure(const FileCalls& calls, Step step, int code, const std::string& directory,
                        std::source_location where) {
    if (code == ENOENT || code == ENOTDIR) {
        if (code == ENOTDIR || directory_missing(calls, directory)) {
            raise_error(err_path_not_found, where);
        }
    }
    raise_error(error_for(step, code), where);
}

HostFile follow_link(const FileCalls& calls, const HostFile& host) {
    struct stat link_status {};
    if (calls.lstat(host.path, link_status) != 0 || !S_ISLNK(link_status.st_mode)) return host;
    HostFile target;
    if (calls.realpath(host.path, target.path) != 0) return host;
    target.directory = target.path.substr(0, target.path.find_last_of('/'));
    if (target.directory.empty()) target.directory.assign(1, '/');
    return target;
}

}  // namespace kestrune
