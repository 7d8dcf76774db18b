#include "app/settings_update.h"

#include "console/files/file_calls.h"
#include "console/files/safe_save.h"
#include "console/host/descriptor.h"
#include "console/settings/settings.h"

#include <fcntl.h>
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
std::string resolved(const std::string& path, const FileQueries& queries) {
    std::string real;
    const int error = queries.realpath(path, real);
    if (error < 0) fail(Kind::unreadable, "cannot read " + path, -error);
    return real;
}

std::string directory_of(const std::string& file) {
    std::size_t slash = file.rfind('/');
    return slash == 0 ? "/" : file.substr(0, slash);
}

// `advice`, where given, says after the refusal what to do instead.
[[noreturn]] void not_settings(const std::string& shown, const std::string& why,
                               std::string_view advice = {}) {
    std::string message =
        shown + ": " + why + ", so it is not a kestrune settings file; it is left as it was";
    if (!advice.empty()) message += "; " + std::string(advice);
    throw SettingsUpdateError(Kind::not_settings, message);
}

// A settings file is a regular file: a FIFO, a terminal or a device such as
// /dev/null is refused before it is read (O_NONBLOCK: opening a FIFO does
// not wait for a writer), and never replaced by a rename.
std::string read_file(const std::string& file, const std::string& shown,
                      const FileQueries& queries) {
    const std::string cannot_read = "cannot read " + shown;
    const int opened = queries.open(file, read_without_waiting, 0);
    if (opened < 0) fail(Kind::unreadable, cannot_read, -opened);
    const Descriptor fd(queries.close, opened);
    struct stat status {};
    const int error = queries.fstat(fd.fd(), status);
    if (error < 0) fail(Kind::unreadable, cannot_read, -error);
    if (S_ISDIR(status.st_mode)) fail(Kind::unreadable, cannot_read, EISDIR);
    if (!S_ISREG(status.st_mode)) not_settings(shown, "it is not a regular file");
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = queries.read(fd.fd(), buffer, sizeof buffer);
        if (got == -EINTR) continue;
        if (got < 0) fail(Kind::unreadable, cannot_read, static_cast<int>(-got));
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

// Writes the updated content in the old file's place (safe_save.h), with the
// old one's owner, group and mode, on the disk before the rename.
void save_settings(const std::string& target, const std::string& shown, const struct stat& old,
                   std::string_view content, const FileCalls& calls) {
    const std::string directory = directory_of(target);
    const std::string cannot_write = "cannot write " + shown;
    const std::string no_new_file = cannot_write + ": no new file can be made in " + directory;
    const int opened = calls.open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (opened < 0) fail(Kind::unwritable, no_new_file, -opened);
    const Descriptor directory_fd(calls.close, opened);
    SaveTarget save;
    save.directory = directory_fd.fd();
    save.name = target.substr(target.rfind('/') + 1);
    save.temporary_prefix = "." + save.name + ".";
    save.create_mode = 0600;
    save.old_status = &old;
    save.owner_required = true;
    const std::optional<SaveFailure> failure = save_by_rename(calls, save, content);
    if (!failure) return;
    switch (failure->step) {
        case SaveStep::create:
            fail(Kind::unwritable, no_new_file, failure->error);
        case SaveStep::keep_owner:
            fail(Kind::unwritable, cannot_write + ": its owner and group cannot be kept",
                 failure->error);
        case SaveStep::keep_mode:
            fail(Kind::unwritable, cannot_write + ": its mode cannot be kept", failure->error);
        case SaveStep::sync_directory:
            // The rename is done and the file holds the new line: a directory
            // that cannot be synced cannot undo it, so it is not reported.
            return;
        default:
            fail(Kind::unwritable, cannot_write, failure->error);
    }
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
    // The hash is required: a file that sets it nowhere is no settings file
    // (a copy of /etc/fstab or sysctl.conf is all comments, blanks and no
    // setting), and writing a hash into it would make one of it.
    if (!found) {
        not_settings(file, "no line sets access_word_hash, which every settings file holds",
                     "to make a new settings file, put the line that kestrune-passwd prints in "
                     "it: kestrune-passwd > NEW.conf");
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
    return result;
}

void check_settings_file(const std::string& path, const FileQueries& queries,
                         const FileCalls& calls) {
    const std::string target = resolved(path, queries);
    with_access_word_line(read_file(target, path, queries), "", path);
    int error = calls.access(target, W_OK);
    if (error < 0) fail(Kind::unwritable, "cannot write " + path, -error);
    const std::string directory = directory_of(target);
    error = calls.access(directory, W_OK | X_OK);
    if (error < 0) {
        fail(Kind::unwritable, "cannot write " + path + ": no new file can be made in " + directory,
             -error);
    }
}

void update_settings_file(const std::string& path, std::string_view line,
                          const FileQueries& queries, const FileCalls& calls) {
    const std::string target = resolved(path, queries);
    struct stat old {};
    const int error = calls.stat(target, old);
    if (error < 0) fail(Kind::unreadable, "cannot read " + path, -error);
    const std::string updated = with_access_word_line(read_file(target, path, queries), line, path);
    save_settings(target, path, old, updated, calls);
}

}  // namespace kestrune
