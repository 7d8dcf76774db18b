// The settings parser fed any file content.
//
// Input: the content of kestrune.conf.
//
// Rules: a bad file gives a SettingsError and nothing else, on a line the
// file has (0 for the file as a whole), with a message; a good one gives
// settings whose values pass their checks; written out again as
// "name = value" lines, they read back the same.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/settings/settings.h"
#include "fuzz/fuzz_support.h"

namespace kestrune {
namespace {

using fuzz::expect;

// An empty string stands for unset, and testing it first keeps front() from being called on an
// empty string, which is undefined.
bool is_absolute_or_unset(const std::string& value) {
    return value.empty() || value.front() == '/';
}

// Builds the text that check_settings parses again. The hash and the timeout are written in every
// case, while an empty printer, port or drive gets no line, so it has to come back empty by
// default. Values go out raw, with no quoting or escaping.
std::string written_out(const Settings& settings) {
    std::string content = "access_word_hash = " + settings.access_word_hash + "\n";
    content += "printer_timeout = " + std::to_string(settings.printer_timeout_seconds) + "\n";
    for (std::size_t i = 0; i < settings.printers.size(); ++i) {
        if (!settings.printers[i].empty()) {
            // Names count from 1 and the array from 0, so printers[0] is written as "printer1".
            content += "printer" + std::to_string(i + 1) + " = " + settings.printers[i] + "\n";
        }
    }
    for (std::size_t i = 0; i < settings.serial_ports.size(); ++i) {
        if (!settings.serial_ports[i].empty()) {
            content += "com" + std::to_string(i + 1) + " = " + settings.serial_ports[i] + "\n";
        }
    }
    for (std::size_t i = 0; i < settings.drives.size(); ++i) {
        if (!settings.drives[i].empty()) {
            // Index 0 gives drive_A and index 2 gives drive_C. The std::string comes first so that
            // adding the char appends a letter; on a bare literal it would move the pointer.
            content += std::string("drive_") + static_cast<char>('A' + i) + " = " +
                       settings.drives[i] + "\n";
        }
    }
    return content;
}

void check_settings(const Settings& settings) {
    expect(!settings.access_word_hash.empty(), "the access word's hash is set");
    expect(settings.printer_timeout_seconds >= 1 && settings.printer_timeout_seconds <= 3600,
           "the printer timeout is 1 to 3600 seconds");
    for (const std::string& printer : settings.printers) {
        expect(printer.empty() || printer.front() == '/' || printer.front() == '|',
               "a printer is a device path or a command");
    }
    for (const std::string& port : settings.serial_ports) {
        expect(is_absolute_or_unset(port), "a serial port is an absolute path");
    }
    for (const std::string& drive : settings.drives) {
        expect(is_absolute_or_unset(drive), "a drive is an absolute path");
    }
    // A SettingsError thrown here is not caught, since the caller's try block has ended by then,
    // so text that fails to read back stops the fuzzer as a failure.
    const Settings again = parse_settings(written_out(settings), settings.file);
    expect(again.access_word_hash == settings.access_word_hash &&
               again.printers == settings.printers && again.serial_ports == settings.serial_ports &&
               again.drives == settings.drives &&
               again.printer_timeout_seconds == settings.printer_timeout_seconds,
           "settings written out read back the same");
}

}  // namespace
}  // namespace kestrune

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrune;
    const std::string_view content = fuzz::FuzzInput(data, size).rest();
    // One more than the count of '\n', so that a last line without one counts too: "a\nb" gives 2
    // and empty content gives 1.
    const int lines = static_cast<int>(std::count(content.begin(), content.end(), '\n')) + 1;
    // Declared outside the try block so that check_settings can run after it, where its own parse
    // errors are not mistaken for an ordinary refusal.
    Settings settings;
    try {
        settings = parse_settings(content, "kestrune.conf");
    } catch (const SettingsError& error) {
        fuzz::expect(error.file == "kestrune.conf", "an error names the file");
        fuzz::expect(error.line >= 0 && error.line <= lines, "an error is on a line of the file");
        fuzz::expect(!error.message.empty(), "an error says what is wrong");
        return 0;
    }
    check_settings(settings);
    return 0;
}
