#include "app/settings_update.h"

#include "console/settings/settings.h"
#include "console/terminal/write_all.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace kestrune {
namespace {

using Kind = SettingsUpdateError::Kind;

constexpr std::string_view hash_name = "access_word_hash";

[[noreturn]] void fail(Kind kind, const std::string& message, int error) {
    throw SettingsUpdateError(kind, message + ": " + std::strerror(error));
}

// True when the line sets access_word_hash, read as the program reads it.
bool sets_hash(std::string_view line) {
    const SettingLine entry = read_setting_line(line);
    return entry.has_equals && entry.name == hash_name;
}

// The file a path names, through any symbolic links, so that a link stays a
// link and the file it points to is the one replaced.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr) {
        fail(Kind::unreadable, "cannot read " + path, errno);
    }
    return buffer;
}

std::string directory_of(const std::string& file) {
    std::size_t slash = file.rfind('/');
    return slash == 0 ? "/" : file.substr(0, slash);
}

[[noreturn]] void not_settings(const std::string& shown, const std::string& why) {
    throw SettingsUpdateError(Kind::not_settings, shown + ": " + why +
                                                      ", so it is not a kestrune settings file; "
                                                      "it is left as it was");
}

// A settings file is a regular file: a FIFO, a terminal or a device such as
// /dev/null is refused before it is read (O_NONBLOCK: opening a FIFO does
// not wait for a writer), and never replaced by a rename.
std::string read_file(const std::string& file, const std::string& shown) {
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fail(Kind::unreadable, "cannot read " + shown, errno);
    struct stat status {};
    const int error = ::fstat(fd, &status) == 0 ? 0 : errno;
    if (error != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        if (error != 0) fail(Kind::unreadable, "cannot read " + shown, error);
        if (S_ISDIR(status.st_mode)) fail(Kind::unreadable, "cannot read " + shown, EISDIR);
        not_settings(shown, "it is not a regular file");
    }
    std::string content;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int error = errno;
            ::close(fd);
            fail(Kind::unreadable, "cannot read " + shown, error);
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

// The new file beside the old one, removed again unless it has been renamed
// into place.
struct NewFile {
    std::string path;
    int fd = -1;
    bool placed = false;

    NewFile(const std::string& target, const std::string& shown) {
        std::size_t slash = target.rfind('/');
        path = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
        fd = mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) {
            fail(Kind::unwritable,
                 "cannot write " + shown + ": no new file can be made in " + directory_of(target),
                 errno);
        }
    }
    ~NewFile() {
        if (fd >= 0) ::close(fd);
        if (!placed) ::unlink(path.c_str());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
};

// Gives the new file the old one's owner, group and mode, then its content,
// on the disk before the rename.
void fill(NewFile& file, const struct stat& old, std::string_view content,
          const std::string& shown) {
    const std::string failed = "cannot write " + shown;
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
        ::fchown(file.fd, old.st_uid, old.st_gid) != 0) {
        fail(Kind::unwritable, failed + ": its owner and group cannot be kept", errno);
    }
    if (::fchmod(file.fd, old.st_mode & 07777) != 0) {
        fail(Kind::unwritable, failed + ": its mode cannot be kept", errno);
    }
    if (!write_all(file.fd, content) || ::fsync(file.fd) != 0)
        fail(Kind::unwritable, failed, errno);
    int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) fail(Kind::unwritable, failed, errno);
}

}  // namespace

std::string with_access_word_line(std::string_view content, std::string_view line,
                                  const std::string& file) {
    struct Line {
        std::string_view text;  // without its '\n'
        bool ended;             // a '\n' followed it
    };
    std::vector<Line> lines;
    while (!content.empty()) {
        std::size_t end = content.find('\n');
        lines.push_back({content.substr(0, end), end != std::string_view::npos});
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    }
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        if (lines[i].text.find('\0') != std::string_view::npos) {
            not_settings(file, "line " + number + " holds a NUL byte");
        }
        const SettingLine entry = read_setting_line(lines[i].text);
        if (!entry.blank && !(entry.has_equals && is_setting_name(entry.name))) {
            not_settings(file, "line " + number + " is neither blank, a comment nor a setting");
        }
        if (!sets_hash(lines[i].text)) continue;
        if (found) {
            throw SettingsUpdateError(
                Kind::two_hashes, file + ": access_word_hash is set on lines " +
                                      std::to_string(*found + 1) + " and " + std::to_string(i + 1) +
                                      "; keep one of them");
        }
        found = i;
    }
    std::string result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (found == i) {
            result += line;
            // A file with CR LF line ends keeps them on the new line too.
            if (lines[i].text.ends_with('\r')) result += '\r';
        } else {
            result += lines[i].text;
        }
        if (lines[i].ended) result += '\n';
    }
    if (!found) {
        if (!result.empty() && !result.ends_with('\n')) result += '\n';
        result.append(line).append("\n");
    }
    return result;
}

void check_settings_file(const std::string& path) {
    const std::string target = resolved(path);
    with_access_word_line(read_file(target, path), "", path);
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        fail(Kind::unwritable, "cannot write " + path, errno);
    }
    const std::string directory = directory_of(target);
    if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        fail(Kind::unwritable, "cannot write " + path + ": no new file can be made in " + directory,
             errno);
    }
}

void update_settings_file(const std::string& path, std::string_view line) {
    const std::string target = resolved(path);
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) fail(Kind::unreadable, "cannot read " + path, errno);
    const std::string updated = with_access_word_line(read_file(target, path), line, path);
    NewFile file(target, path);
    fill(file, old, updated, path);
    if (::rename(file.path.c_str(), target.c_str()) != 0) {
        fail(Kind::unwritable, "cannot write " + path, errno);
    }
    file.placed = true;
    // The rename is on the disk once the directory is: a failure here cannot
    // undo it, and the file already holds the new line, so it is not reported.
    int directory = ::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
}

}  // namespace kestrune
