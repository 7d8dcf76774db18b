// Whether the settings file may be believed. Its printer commands run as the
// user and its drives say where message files are read and written, so a
// file that someone else could change would hand that someone the user's
// account. As sshd does with the files it reads for a user, the file is
// trusted only when it belongs to root or to the user running kestrune and
// neither its group nor others may write it; the same holds for the
// directory that holds it, since whoever may write a directory may put
// another file in the settings file's place.
//
// The path is walked one component at a time, as the kernel resolves it: a
// link met anywhere on the way, in the middle of the path as at its end, is
// followed, and the directory that holds it is checked as well, since whoever
// may write it may point the link elsewhere. The file at the end is checked
// as the one read: a regular file, not a FIFO, a device or a directory; a
// link that leads nowhere or round in a loop is refused for what it is.
// Other directories further up are not checked: a tree made under umask 002
// has group-writable directories whose group is the user's own, and telling
// those from shared ones would take the group database.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "console/host/file_queries.h"

namespace kestrune {

// Checks the settings file at `path` and the directories that decide what is
// found there. Gives the status of the file that was checked, so that the
// caller can tell it is the one it opened; throws SettingsError for `path`,
// naming what is wrong and how to put it right.
struct stat check_settings_trust(const std::string& path, const FileQueries& queries);

}  // namespace kestrune
