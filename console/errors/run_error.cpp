/*
 * Turns an error number and the place that raised it into a thrown RunError. raise_error looks up
 * the message with error_text, reduces the source location to 32 bits with location_of, and throws
 * both together with the number. The lookup table is constant, so the code holds no changing state
 * and needs no order of calls.
 */
#include "console/errors/run_error.h"

#include <array>
#include <utility>

namespace kestrune {

namespace {

constexpr std::array<std::pair<int, std::string_view>, 20> error_texts{{
    {err_out_of_data, "Out of DATA"},
    {err_illegal_function_call, "Illegal function call"},
    {err_out_of_string_space, "Out of string space"},
    {err_device_timeout, "Device timeout"},
    {err_device_fault, "Device fault"},
    {err_out_of_paper, "Out of paper"},
    {err_bad_file_name_or_number, "Bad file name or number"},
    {err_file_not_found, "File not found"},
    {err_bad_file_mode, "Bad file mode"},
    {err_device_io_error, "Device I/O error"},
    {err_disk_full, "Disk full"},
    {err_input_past_end, "Input past end of file"},
    {err_bad_file_name, "Bad file name"},
    {err_too_many_files, "Too many files"},
    {err_device_unavailable, "Device unavailable"},
    {err_permission_denied, "Permission denied"},
    {err_disk_not_ready, "Disk not ready"},
    {err_disk_media_error, "Disk-media error"},
    {err_path_file_access_error, "Path/File access error"},
    {err_path_not_found, "Path not found"},
}};

}  // namespace

std::string_view error_text(int number) {
    for (const auto& [n, text] : error_texts) {
        if (n == number) return text;
    }
    return {};
}

std::uint32_t location_of(const std::source_location& where) {
    return location_of(where.file_name(), where.line());
}

std::uint32_t location_of(std::string_view file, std::uint32_t line) {
    // FNV-1a over the file's base name and the line: stable for one build,
    // different for each raising place.
    if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) {
        // Without the directories the number does not depend on where the sources are built; two
        // files of one base name share numbers at equal lines.
        file.remove_prefix(slash + 1);
    }
    std::uint32_t hash = 2166136261u;
    auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 16777619u;
    };
    for (char c : file) mix(static_cast<unsigned char>(c));
    for (; line != 0; line >>= 8) mix(line & 0xffu);
    return hash;
}

void raise_error(int number, std::source_location where) {
    throw RunError{number, std::string(error_text(number)), location_of(where)};
}

}  // namespace kestrune
