// Opening a directory beneath a drive's root, so that no part of a name, no
// link met on the way and no ".." leads outside the root. The kernel does it
// where it can; elsewhere the parts are walked one at a time from the root,
// no link is followed by the kernel, and the links met are resolved here.
// Either way a link's text is read as a path from the directory that holds
// the link, and ".." from a directory is the directory it was entered from.
#pragma once

#include <string>

namespace kestrune {

struct FileCalls;

// Links resolved for one name, at most, as the kernel allows.
inline constexpr int most_links = 40;

// A descriptor, opened with O_PATH, of the directory that path leads to from
// the directory root (parts separated by "/"; an empty path is root itself).
// On failure -errno: -EXDEV when the path leads out of root (a ".." above it,
// an absolute link, a link that leads out), -ELOOP after too many links,
// otherwise what the host reports (-ENOENT, -ENOTDIR, -EACCES, ...).
int open_directory_beneath(const FileCalls& calls, int root, const std::string& path);

}  // namespace kestrune
