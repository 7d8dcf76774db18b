/*
 * Joins a settings fault's place and message into one string.
 */
#include "console/settings/settings_error.h"

namespace kestrune {

std::string describe(const SettingsError& error) {
    // Parsed lines count from 1, so 0 prints no number.
    if (error.line > 0) {
        return error.file + ":" + std::to_string(error.line) + ": " + error.message;
    }
    return error.file + ": " + error.message;
}

}  // namespace kestrune
