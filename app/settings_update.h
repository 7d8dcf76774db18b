// Setting the access word in a settings file in place: the file's
// access_word_hash line is replaced, every other line stays as it was, and
// the new file takes the old one's place in one rename, with the old one's
// owner, group and mode.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "console/files/file_calls.h"
#include "console/settings/settings_trust.h"

namespace kestrune {

// Why a settings file could not be updated; the message names the file.
struct SettingsUpdateError : std::runtime_error {
    enum class Kind {
        unreadable,    // the file cannot be read
        unwritable,    // it, or a new file beside it, cannot be written
        two_hashes,    // more than one access_word_hash line
        not_settings,  // not a kestrune settings file: another kind of file, no
                       // access_word_hash line, or a line that is neither blank, a
                       // comment nor a known setting
    };
    Kind kind;
    SettingsUpdateError(Kind kind, const std::string& message)
        : std::runtime_error(message), kind(kind) {}
};

// The content with `line` (no line end) in place of its access_word_hash
// line. A line that sets the name counts as it does for the program: blanks
// around the name, a comment after "#" ignored. Throws SettingsUpdateError
// (two_hashes) when it has more than one, and (not_settings) when it has
// none (the setting is required, so a file of only comments and blank lines
// is no settings file), when a line is neither blank, a comment nor a
// setting the program knows, or when the content holds a NUL byte: a
// mistyped path such as /etc/passwd or /etc/fstab is refused before
// anything is written. `file` names the file in the message.
std::string with_access_word_line(std::string_view content, std::string_view line,
                                  const std::string& file);

// Checks, before the word is asked for, that `path` can be read and updated:
// it is a regular file, is read, is a kestrune settings file with exactly
// one access_word_hash line, and it and its directory may be written.
// Throws SettingsUpdateError. The file is found and read through `queries`;
// whether it and its directory may be written is asked of `calls`.
void check_settings_file(const std::string& path, const FileQueries& queries = host_file_queries(),
                         const FileCalls& calls = system_file_calls());

// Rewrites `path` (through a symbolic link, the file it names) with `line`
// in place of its access_word_hash line. Throws SettingsUpdateError; the
// file is left as it was when anything fails. The file is found and read
// through `queries`; its status is taken, and it is saved, through `calls`.
void update_settings_file(const std::string& path, std::string_view line,
                          const FileQueries& queries = host_file_queries(),
                          const FileCalls& calls = system_file_calls());

}  // namespace kestrune
