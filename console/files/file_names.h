// How a typed message-file name becomes a target: one of the device words
// followed by ":", or a file on a drive given as its path from the drive's
// root, every part fitted to eight characters, "." and three, in capitals.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/device_words.h"

namespace kestrune {

// The longest complete path a file name may give: drive, root separator,
// directories, name and the separators between them.
inline constexpr std::size_t longest_file_path = 129;

struct FileTarget {
    enum class Kind { device, file };
    Kind kind = Kind::file;
    // A device: the one its word names and the text that followed its
    // colon, as typed.
    Device device = Device::keyboard;
    std::string options;
    // A file: the drive character, capitalised (C unless the name gave one;
    // a character that is no drive letter is kept, and no drive answers to
    // it), and the parts of the path from the drive's root, directories
    // first and the file's name last. A name that gave no parts, or ended in
    // a separator, names a directory.
    char drive = 'C';
    std::vector<std::string> parts;
};

// Applies the name rules; raises "Bad file name or number" for an empty name
// and "Bad file name" for a name that breaks a rule.
FileTarget resolve_file_name(std::string_view name);

// The drive a name designates when it is a file name whose path starts at
// that drive's current directory ("MSG.TXT", "D:MSG.TXT", but not
// "D:\MSG.TXT" and not a device): that directory must be found before the
// name rules are applied. Nothing for an empty name, a device or a path from
// the root.
std::optional<char> relative_name_drive(std::string_view name);

// The complete path of a file target as the user sees it: "C:\DIR\MSG.TXT".
std::string full_file_path(const FileTarget& target);

}  // namespace kestrune
