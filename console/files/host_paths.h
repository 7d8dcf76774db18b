// Where a file name lands on the host: the directory of its drive followed
// by its capitalised parts, so no name leaves the drive's directory (the
// name rules drop "." parts, refuse a ".." above the root and refuse any
// other part that begins with "."). Drive C: is the current drive; the
// other drives are settings.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "console/files/file_names.h"
#include "console/files/host_errors.h"

namespace kestrune {

struct FileCalls;
struct MessageFiles;
struct Settings;

struct HostFile {
    std::string directory;  // the directory that holds it
    std::string path;
};

// The directory followed by one part, with one "/" between them.
std::string join_path(std::string directory, const std::string& part);

// The directory of drive C: drive_C when set, else the working directory;
// empty when neither is known.
std::string starting_drive_directory(const Settings& settings, const FileCalls& calls);

// The target of a typed name. A relative name needs its drive's current
// directory, the drive's directory itself, before any name rule is applied.
FileTarget target_of(const MessageFiles& files, std::string_view name);

// The host path of a file target; raises "Device unavailable" for a drive
// that is not set or whose directory is missing.
HostFile host_file(const MessageFiles& files, const FileTarget& target);

// Raises "Path not found" when the directory that should hold a file is not
// a directory on the host ("Path/File access error" when it may not be
// looked at).
void require_directory(const FileCalls& calls, const std::string& directory);

// Raises the error of a failed opening: "Path not found" when the file's
// directory is missing, otherwise the error of code (> 0) at the step.
[[noreturn]] void raise_open_failure(const FileCalls& calls, Step step, int code,
                                     const std::string& directory,
                                     std::source_location where = std::source_location::current());

// A symbolic link stands for the file it points to: the file's own path and
// directory. Anything else, or a link that does not resolve, is itself.
HostFile follow_link(const FileCalls& calls, const HostFile& host);

}  // namespace kestrune
