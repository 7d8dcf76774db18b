// Where a file name lands on the host: beneath the root of its drive, the
// directory that holds the file, held open, and the file's name in it.
// Drive C: is the current drive; the other drives are settings. The root
// itself may be reached through links (it is the installation's choice),
// but nothing beneath it leads outside it: the name rules drop "." parts and
// refuse a ".." above the root and any other part that begins with ".", and
// every directory is opened beneath the root (beneath.h), so that a link,
// a ".." in a link or a mount point cannot lead out either. A link that
// leads out of the drive, or that is absolute, leads nowhere: in place of a
// directory it is a directory that does not exist, in place of the file a
// name with no file behind it.
#pragma once

#include <sys/stat.h>

#include <source_location>
#include <string>
#include <string_view>

#include "console/files/file_names.h"
#include "console/files/host_errors.h"
#include "console/host/descriptor.h"

namespace kestrune {

struct FileCalls;
struct MessageFiles;
struct Settings;

struct HostFile {
    Descriptor directory;  // the directory that holds the file, opened with O_PATH
    std::string name;      // its name there; empty when the name is of that directory
    // How looking at the name went, 0 or -errno, and when it was found what
    // it is. A link here is one that leads to no file beneath the root.
    int found = 0;
    struct stat status {};
};

// The directory of drive C: drive_C when set, else the working directory;
// empty when neither is known.
std::string starting_drive_directory(const Settings& settings, const FileCalls& calls);

// The target of a typed name. A relative name needs its drive's current
// directory, the drive's directory itself, before any name rule is applied.
FileTarget target_of(const MessageFiles& files, std::string_view name);

// The place of a file target, for an opening at the step. Raises "Device
// unavailable" for a drive that is not set or whose directory cannot be
// opened, "Path not found" when a directory of the path is missing or leads
// out of the drive, and otherwise the error of the step for what the host
// reports.
HostFile host_file(const MessageFiles& files, const FileTarget& target, Step step);

// Raises the error of a failed opening, making or renaming of a file in the
// directory that was reached: "Path not found" when opening to write finds
// no such directory any more (it was removed meanwhile), otherwise the error
// of code (> 0) at the step.
[[noreturn]] void raise_open_failure(Step step, int code,
                                     std::source_location where = std::source_location::current());

}  // namespace kestrune
