// Saving never destroys the file already stored under the name: the new
// content goes to a hidden temporary file in the same directory (its name
// begins with "." and holds the saving process's id), which is synced and
// then renamed over the old one. A failure on the way, an ending, or a
// fatal signal removes the temporary file and leaves the old file whole;
// one left by a process killed outright is removed by the next save into
// that directory. The saver holds a lock on its temporary file from just
// after making it until it is renamed or removed, and a save removes only
// left-overs on which it can take that lock itself, so no save harms one
// under way, in another process namespace, a container or on another host
// that shares the directory. Everything goes through the file seam and the
// descriptor of the directory, so that a directory swapped for a link
// meanwhile cannot lead the save elsewhere. Message files and
// kestrune-passwd's update of a settings file both save this way; each
// turns the failed step into its own error.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "console/files/host_paths.h"

namespace kestrune {

struct FileCalls;

// The step of a save that failed.
enum class SaveStep {
    create,          // no temporary file could be made (error EEXIST: every name tried was taken)
    keep_owner,      // the old file's owner and group could not be given to the new one
    keep_mode,       // nor its permissions
    wait,            // waiting to write failed
    write,           // the content did not reach the file (ENOSPC: a write took nothing)
    sync,            // fsync of the new file
    close,           // closing the new file
    rename,          // the new file could not take the old one's place
    sync_directory,  // the rename is done, but the directory could not be synced
};

struct SaveFailure {
    SaveStep step;
    int error;  // the errno value
};

// What a save replaces and how.
struct SaveTarget {
    int directory = -1;  // a descriptor of the directory (O_PATH will do)
    std::string name;    // the file's name in it
    // The temporary file is this, the process id, "-" and 12 hex digits.
    std::string temporary_prefix;
    mode_t create_mode = 0666;  // of the temporary file, narrowed by the umask
    // The file replaced, if any: its owner and mode go to the new file.
    const struct stat* old_status = nullptr;
    // false: an owner that cannot be kept is let go, and the new file is
    // the saver's, as it would be had the old one been removed and written
    // anew; true: that ends the save.
    bool owner_required = false;
};

// Writes the content into a new file that then takes the old one's place.
// The content goes in blocks of block_size bytes (file_channel.h), each
// write after a wait that heeds a termination (EndRequest). Gives the step
// that failed, or nothing once the file is in place.
std::optional<SaveFailure> save_by_rename(const FileCalls& calls, const SaveTarget& target,
                                          std::string_view content);

// A message file's save: the text and its line end, the failures raised as
// the errors of writing a message file. old_status: the old file's status,
// else nullptr.
void replace_file(const FileCalls& calls, const HostFile& host, std::string_view text,
                  const struct stat* old_status);

}  // namespace kestrune
