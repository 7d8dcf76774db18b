// The first line of a message file or of an input device: a CR ends it
// unless it directly follows an LF (or a run of them), LFs belong to the
// text, 0 is dropped, 26 ends the input, every other byte stays as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kestrune {

struct LineRules {
    bool end_of_file_mark_ends = true;  // byte 26 ends the input
    bool consume_lf_after_cr = true;    // the LF after the ending CR goes with the line
};

// The memory set aside for reading one line: the bytes taken for it, those
// dropped included, may come to this many; one more raises "Out of string
// space".
inline constexpr std::size_t line_read_budget = 1024 * 1024;

// The next byte of the input, or nothing at its end.
using NextByte = std::function<std::optional<std::uint8_t>()>;

// One unit of input: a byte, or a character that stands for itself whatever
// its code, such as a glyph typed at the keyboard (a typed ♪ is the
// character 13, not the key that ends the line).
struct InputUnit {
    std::uint8_t code = 0;
    bool literal = false;
};
using NextUnit = std::function<std::optional<InputUnit>()>;

// The line up to its ending CR or the end of the input. A line that would
// pass the longest text raises "Illegal function call"; one whose bytes pass
// the read budget, "Out of string space".
std::string read_line(const NextByte& next, const LineRules& rules);
// The same over units: a literal unit is always a character of the text.
std::string read_line(const NextUnit& next, const LineRules& rules);

// The same for a file or a device read as one: a first byte must be there
// and must not be 26, else "Input past end of file".
std::string read_first_line(const NextByte& next, const LineRules& rules);

}  // namespace kestrune
