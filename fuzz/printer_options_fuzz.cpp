// A message saved to a printer by name, LPT1: to LPT3: with any options
// after the colon, through a printer that takes every byte.
//
// Input: [printer] [options length] options, then the text.
//
// Rules: options of nothing but spaces print the text as the printer's
// lines, "BIN" in any case with spaces around prints its bytes unchanged,
// and any other options are "Bad file name" with nothing printed; printed
// lines keep every byte of the text but their line ends, and end with 13 10;
// a binary copy is the text and 13 10 exactly.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/errors/run_error.h"
#include "console/files/file_calls.h"
#include "console/files/message_files.h"
#include "console/printer/printer.h"
#include "console/runtime/console_record.h"
#include "console/settings/settings.h"
#include "fuzz/fuzz_support.h"

namespace kestrune {
namespace {

using fuzz::expect;

constexpr int device_fd = 7;

PrinterCalls taking_every_byte(std::string& printed) {
    PrinterCalls calls;
    calls.open_device = [](const std::string&) { return device_fd; };
    calls.is_character_device = [](int) { return 1; };
    calls.prepare_device = [](int) {};
    calls.write_byte = [&printed](int fd, std::uint8_t byte) {
        expect(fd == device_fd, "bytes go to the printer's device");
        printed += static_cast<char>(byte);
        return 1;
    };
    calls.close_fd = [](int) {};
    calls.reap_ended_children = [](const std::vector<int>&) {};
    calls.now_ms = [] { return std::int64_t{0}; };
    return calls;
}

enum class Options { lines, binary, refused };

// The options as the device names read them: spaces around them do not count.
Options expected_options(std::string_view options) {
    while (options.starts_with(' ')) options.remove_prefix(1);
    while (options.ends_with(' ')) options.remove_suffix(1);
    if (options.empty()) return Options::lines;
    if (options.size() == 3 && (options[0] | 0x20) == 'b' && (options[1] | 0x20) == 'i' &&
        (options[2] | 0x20) == 'n') {
        return Options::binary;
    }
    return Options::refused;
}

std::string without_line_ends(std::string_view text) {
    std::string kept;
    for (char c : text) {
        if (c != '\r' && c != '\n') kept += c;
    }
    return kept;
}

}  // namespace
}  // namespace kestrune

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrune;
    fuzz::FuzzInput input(data, size);
    const int printer = 1 + input.byte() % 3;
    const std::string options(input.bytes(input.byte()));
    const std::string text(input.rest());

    Settings settings;
    settings.printers = {"/dev/lp0", "/dev/lp1", "/dev/lp2"};
    settings.drives[2] = "/nonexistent";  // drive C:, never asked for here
    std::string printed;
    Printers printers = make_printers(settings);
    printers.calls = taking_every_byte(printed);
    Console console;
    MessageFiles files = make_message_files(settings, printers, console, FileCalls{});

    const std::string name = "LPT" + std::to_string(printer) + ":" + options;
    int error = 0;
    try {
        write_message_file(files, name, text);
    } catch (const RunError& raised) {
        error = raised.number;
    }
    switch (expected_options(options)) {
        case Options::refused:
            fuzz::expect(error == err_bad_file_name, "other options are a bad file name");
            fuzz::expect(printed.empty(), "nothing is printed for options refused");
            break;
        case Options::binary:
            fuzz::expect(error == 0, "BIN prints");
            fuzz::expect(printed == text + "\r\n", "a binary copy is the text and 13 10");
            break;
        case Options::lines:
            fuzz::expect(error == 0, "no options print");
            fuzz::expect(without_line_ends(printed) == without_line_ends(text),
                         "printed lines keep every byte of the text but line ends");
            fuzz::expect(printed.ends_with("\r\n"), "the copy ends with 13 10");
            break;
    }
    return 0;
}
