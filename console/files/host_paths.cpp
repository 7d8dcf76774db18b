#include "console/files/host_paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "console/errors/run_error.h"
#include "console/files/beneath.h"
#include "console/files/file_calls.h"
#include "console/files/message_files_record.h"
#include "console/settings/settings.h"

namespace kestrune {

namespace {

constexpr std::size_t drive_c = 2;

// The directory of a drive: drive C: is the current drive; the others are
// settings. A drive that is not set is not available.
std::string drive_directory(const MessageFiles& files, char drive) {
    std::string directory;
    if (drive == 'C') {
        directory = files.current_drive_directory;
    } else if (drive >= 'A' && drive <= 'Z' && files.settings != nullptr) {
        directory = files.settings->drives[static_cast<std::size_t>(drive - 'A')];
    }
    if (directory.empty()) raise_error(err_device_unavailable);
    return directory;
}

// The root of a drive, opened. A drive whose directory is missing or cannot
// be opened is not available; when no descriptor is left, the opening fails
// as any other would at the step.
Descriptor open_drive_root(const MessageFiles& files, char drive, Step step) {
    const int fd =
        files.calls.open(drive_directory(files, drive), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd == -EMFILE || fd == -ENFILE) raise_for(step, -fd);
    if (fd < 0) raise_error(err_device_unavailable);
    return Descriptor(files.calls.close, fd);
}

// A path beneath the root ("/" between its parts) split into the path of the
// directory that holds the last part and that part; a last part that is
// empty, "." or ".." makes the whole path a directory's.
struct Place {
    std::string directory;
    std::string name;
};

Place place_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    Place place;
    place.name = slash == std::string::npos ? path : path.substr(slash + 1);
    place.directory = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (place.name.empty() || place.name == "." || place.name == "..") {
        place.directory = path;
        place.name.clear();
    }
    return place;
}

std::string beneath(const std::string& directory, const std::string& path) {
    return directory.empty() ? path : directory + "/" + path;
}

// A name in an open directory, and what it is.
HostFile look_at(const FileCalls& calls, Descriptor directory, const std::string& name) {
    HostFile host;
    host.directory = std::move(directory);
    host.name = name;
    if (!name.empty()) host.found = calls.lstatat(host.directory.fd(), name, host.status);
    return host;
}

// The place opened: its directory beneath the root, and what its name is.
// Nothing when the directory cannot be opened (failed: -errno).
std::optional<HostFile> open_place(const FileCalls& calls, int root, const Place& place,
                                   int& failed) {
    failed = open_directory_beneath(calls, root, place.directory);
    if (failed < 0) return std::nullopt;
    return look_at(calls, Descriptor(calls.close, failed), place.name);
}

// The place of a typed name: its directories and its last part.
Place typed_place(const FileTarget& target) {
    Place place;
    for (std::size_t i = 0; i < target.parts.size(); ++i) {
        if (i + 1 < target.parts.size()) {
            place.directory = beneath(place.directory, target.parts[i]);
        } else {
            place.name = target.parts[i];
        }
    }
    return place;
}

bool is_link(const HostFile& host) {
    return !host.name.empty() && host.found == 0 && S_ISLNK(host.status.st_mode);
}

// What a link in the place of the file leads to beneath the root, further
// links followed: a file, a directory, or a device. Nothing when it leads to
// none of them there: out of the drive, to a name with nothing behind it,
// round in a loop, or when the host does not say where.
std::optional<HostFile> behind_link(const FileCalls& calls, int root, const HostFile& link,
                                    Place place) {
    const HostFile* current = &link;
    std::optional<HostFile> reached;
    for (int links = 0; links < most_links; ++links) {
        std::string target;
        if (calls.readlinkat(current->directory.fd(), current->name, target) != 0) break;
        if (target.empty() || target.front() == '/') break;
        place = place_of(beneath(place.directory, target));
        int failed = 0;
        std::optional<HostFile> next = open_place(calls, root, place, failed);
        if (!next || (!next->name.empty() && next->found != 0)) break;
        reached = std::move(next);
        if (!is_link(*reached)) return reached;
        current = &*reached;
    }
    return std::nullopt;
}

// A directory of the path that cannot be opened beneath the root: one that
// is missing, is no directory, or is reached only by leaving the drive (a
// link that leads out, too many links) is not found.
[[noreturn]] void raise_unreached_directory(Step step, int code) {
    if (code == ENOENT || code == ENOTDIR || code == EXDEV || code == ELOOP) {
        raise_error(err_path_not_found);
    }
    raise_for(step, code);
}

}  // namespace

std::string starting_drive_directory(const Settings& settings, const FileCalls& calls) {
    std::string directory = settings.drives[drive_c];
    if (directory.empty() && calls.getcwd(directory) != 0) directory.clear();
    return directory;
}

FileTarget target_of(const MessageFiles& files, std::string_view name) {
    if (std::optional<char> drive = relative_name_drive(name)) {
        struct stat status {};
        const std::string directory = drive_directory(files, *drive);
        if (files.calls.stat(directory, status) != 0 || !S_ISDIR(status.st_mode)) {
            raise_error(err_device_unavailable);
        }
    }
    return resolve_file_name(name);
}

HostFile host_file(const MessageFiles& files, const FileTarget& target, Step step) {
    const FileCalls& calls = files.calls;
    Descriptor root = open_drive_root(files, target.drive, step);
    const int root_fd = root.fd();
    const Place place = typed_place(target);
    std::optional<HostFile> host;
    if (place.directory.empty()) {
        host = look_at(calls, std::move(root), place.name);  // the root holds the file
    } else {
        int failed = 0;
        host = open_place(calls, root_fd, place, failed);
        if (!host) raise_unreached_directory(step, -failed);
    }
    if (!is_link(*host)) return std::move(*host);
    std::optional<HostFile> reached = behind_link(calls, root_fd, *host, place);
    return reached ? std::move(*reached) : std::move(*host);
}

void raise_open_failure(Step step, int code, std::source_location where) {
    if (step == Step::open_for_writing && (code == ENOENT || code == ENOTDIR)) {
        raise_error(err_path_not_found, where);
    }
    raise_error(error_for(step, code), where);
}

}  // namespace kestrune
