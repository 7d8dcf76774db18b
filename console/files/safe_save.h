// Saving never destroys the message already stored under the name: the new
// line goes to a hidden temporary file in the same directory (its name
// begins with ".", which no resolved name can), which is synced and then
// renamed over the old one. A failure on the way removes the temporary file
// and leaves the old file whole. All of it happens through the descriptor
// of the directory that was reached beneath the drive's root, so that a
// directory swapped for a link meanwhile cannot lead the save elsewhere.
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "console/files/host_paths.h"

namespace kestrune {

struct FileCalls;

// The text and its line end into a new file that then takes the place of
// the old one, if any (old_status: the old file's status, else nullptr),
// with the old one's permissions and, where the host allows, its owner.
void replace_file(const FileCalls& calls, const HostFile& host, std::string_view text,
                  const struct stat* old_status);

}  // namespace kestrune
