// The nine device words that may be typed in place of a file name, each
// followed by ":", and the device each one addresses.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "console/settings/settings.h"

namespace kestrune {

enum class Device {
    keyboard,
    screen,
    standard_output,  // CONS:
    serial_1,
    serial_2,
    printer_1,
    printer_2,
    printer_3,
    pipe,
};

struct DeviceWord {
    std::string_view word;  // in capitals, without its colon
    Device device;
    int unit;  // the printer's number 1 to 3 or the serial port's 1 to 2; 0 for the others
};

inline constexpr std::array<DeviceWord, 9> device_words{{
    {"KYBD", Device::keyboard, 0},
    {"SCRN", Device::screen, 0},
    {"CONS", Device::standard_output, 0},
    {"COM1", Device::serial_1, 1},
    {"COM2", Device::serial_2, 2},
    {"LPT1", Device::printer_1, 1},
    {"LPT2", Device::printer_2, 2},
    {"LPT3", Device::printer_3, 3},
    {"PIPE", Device::pipe, 0},
}};

// LPT1: to LPT3: are the printers of the settings, one word for each, in
// their order: a printer added to one list is added to the other.
static_assert(
    [] {
        int printers = 0;
        for (const DeviceWord& entry : device_words) {
            if (!entry.word.starts_with("LPT")) continue;
            ++printers;
            if (entry.unit != printers) return false;
        }
        return printers == printer_count;
    }(),
    "the device words LPT1 to LPTn and the printers of the settings disagree");

// The device that a word in capitals names, or nothing.
constexpr std::optional<Device> device_named(std::string_view word) {
    for (const DeviceWord& entry : device_words) {
        if (entry.word == word) return entry.device;
    }
    return std::nullopt;
}

// The number of a printer or serial port among its kind; 0 for the others.
constexpr int device_unit(Device device) {
    for (const DeviceWord& entry : device_words) {
        if (entry.device == device) return entry.unit;
    }
    return 0;
}

}  // namespace kestrune
