// The control codes that the devices give a meaning to, and the line end
// that the program writes to files and to the printer.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrune {

inline constexpr std::uint8_t code_backspace = 8;
inline constexpr std::uint8_t code_lf = 10;
inline constexpr std::uint8_t code_cr = 13;
// Ctrl-Z: to a file or a device, the end of the input.
inline constexpr std::uint8_t code_end_of_file = 26;

// CR LF, as files, the printer and standard output receive it.
inline constexpr std::string_view line_end = "\r\n";

}  // namespace kestrune
