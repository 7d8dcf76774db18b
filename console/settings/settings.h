// The installation's settings, read once at start from kestrune.conf: lines
// "name = value", "#" starts a comment. A bad file is reported on standard
// error (file, line, what is wrong) and the program exits with status 78
// before the screen is touched.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "console/settings/settings_error.h"
#include "console/settings/settings_trust.h"

namespace kestrune {

inline constexpr int settings_error_status = 78;  // EX_CONFIG

// The printers an installation may name, printer1 to printer3; the device
// words LPT1: to LPT3: address the same printers (files/device_words.h).
inline constexpr int printer_count = 3;

struct Settings {
    std::string file;              // the settings file that was read
    std::string access_word_hash;  // crypt(3) hash of the access word in capitals
    // printer1..3: a device path or "|command"; "" unset
    std::array<std::string, printer_count> printers;
    std::array<std::string, 2> serial_ports;  // com1, com2: a character device; "" unset
    std::array<std::string, 26> drives;       // drive_A..drive_Z: a directory; "" unset
    int printer_timeout_seconds = 30;         // a byte not taken in this time: "Device timeout"
};

// One line of a settings file as the program reads it: a comment ("#" to the
// end) and the blanks around the name and the value taken off.
struct SettingLine {
    bool blank = true;        // nothing but blanks and a comment
    bool has_equals = false;  // false: text without "name = value"
    std::string_view name;
    std::string_view value;
};
SettingLine read_setting_line(std::string_view line);
// True when the name is one a settings file may set (drive_c as drive_C).
bool is_setting_name(std::string_view name);

// Parses the content of a settings file; throws SettingsError.
Settings parse_settings(std::string_view content, const std::string& file);
// Reads and parses the file; throws SettingsError (also when it cannot be
// read, and when it is not to be trusted: see settings_trust.h).
Settings load_settings(const std::string& path);
// The same, with the file system's owners and modes as `queries` tell them.
Settings load_settings(const std::string& path, const FileQueries& queries);
// The one settings file of an installation, written without "." or "..":
// /etc/kestrune.conf for a program in /usr/bin (the package, or any install
// with the prefix /usr), whatever else exists; otherwise
// <directory of the executable>/../etc/kestrune.conf if anything is there,
// a link that leads nowhere included (a build tree, a relocatable prefix),
// else kestrune.conf in the installation's sysconfdir.
std::string settings_path(const std::string& executable_path, const std::string& sysconfdir);
// The same, with `exists` telling whether a file is there.
std::string settings_path(const std::string& executable_path, const std::string& sysconfdir,
                          const std::function<bool(const std::string&)>& exists);

// True when the entry is all capitals or all small letters and its capital
// form verifies against the stored hash.
bool access_word_matches(const Settings& settings, std::string_view entry);
// A new yescrypt hash of the word (in capitals), for kestrune-passwd and the build.
std::string hash_access_word(std::string_view word);
// Seven letters A to Z in either case.
bool is_valid_access_word(std::string_view word);
// The access word's letters: the gate reads exactly this many keystrokes.
inline constexpr int access_word_length = 7;
// True when two entries of a word name the same access word: the gate takes
// a word in capitals or in small letters, so only the letters count, not
// their case ("falcons" and "FALCONS" are one word).
bool same_access_word(std::string_view first, std::string_view second);

}  // namespace kestrune
