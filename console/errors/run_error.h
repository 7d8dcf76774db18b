// The fatal errors of the program. A RunError is thrown where the condition
// arises and caught only at the top of the program, which ends through
// fatal_error (console/endings/endings.h). Nothing in between catches it.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace kestrune {

// The error numbers this program raises.
enum ErrorNumber : int {
    err_out_of_data = 4,
    err_illegal_function_call = 5,
    err_out_of_string_space = 14,
    err_device_timeout = 24,
    err_device_fault = 25,
    err_out_of_paper = 27,
    err_bad_file_name_or_number = 52,
    err_file_not_found = 53,
    err_bad_file_mode = 54,
    err_device_io_error = 57,
    err_disk_full = 61,
    err_input_past_end = 62,
    err_bad_file_name = 64,
    err_too_many_files = 67,
    err_device_unavailable = 68,
    err_permission_denied = 70,
    err_disk_not_ready = 71,
    err_disk_media_error = 72,
    err_path_file_access_error = 75,
    err_path_not_found = 76,
};

// One fatal error: its number, its message and the place that raised it.
// Deliberately not derived from std::exception, so that no general handler
// can swallow it on the way to the top.
struct RunError {
    int number = 0;
    std::string text;
    // Identifies the raising place within one build; shown as XXXX:XXXX.
    std::uint32_t location = 0;
};

// The message text of an error number ("File not found"); empty for a number
// this program never raises.
std::string_view error_text(int number);

// A number for the place in the source, the same for every run of one build:
// of the file's base name and the line. The build lists the number of every
// raising place (error_places.cpp, scripts/error-address).
std::uint32_t location_of(std::string_view file, std::uint32_t line);
std::uint32_t location_of(const std::source_location& where);

// Builds the RunError for number at the caller's place and throws it.
[[noreturn]] void raise_error(int number,
                              std::source_location where = std::source_location::current());

}  // namespace kestrune
