// A fault in the settings file, found while it is checked or parsed, and the
// one line that reports it on standard error before the screen is touched.
#pragma once

#include <string>

namespace kestrune {

// A fault in the settings file, with the line it is on (0: the file itself).
struct SettingsError {
    std::string file;
    int line = 0;
    std::string message;
};

// The message for standard error: "FILE:LINE: MESSAGE" (or "FILE: MESSAGE").
std::string describe(const SettingsError& error);

}  // namespace kestrune
