#include "console/files/first_line.h"

#include <cstddef>

#include "console/errors/run_error.h"
#include "console/text/characters.h"

namespace kestrune {

namespace {

// A line that would pass the longest text is refused as an illegal function
// call.
constexpr std::size_t longest_text = 32767;

}  // namespace

std::string read_line(const NextUnit& next, const LineRules& rules) {
    std::string text;
    bool after_lf = false;
    // Every byte taken counts toward the budget, the dropped 0 bytes too:
    // otherwise a device that gives nothing but 0 bytes would be read for
    // ever, and a large sparse file whole.
    std::size_t bytes_taken = 0;
    while (std::optional<InputUnit> unit = next()) {
        if (++bytes_taken > line_read_budget) raise_error(err_out_of_string_space);
        const std::uint8_t byte = unit->code;
        if (!unit->literal) {
            if (byte == code_end_of_file && rules.end_of_file_mark_ends) break;
            if (byte == 0) continue;
            if (byte == code_cr && !after_lf) {
                // The byte after the CR is taken only when it is the LF; any
                // other would be left for a later read, and the channel
                // closes here, so it is simply not used.
                if (rules.consume_lf_after_cr) next();
                break;
            }
        }
        if (text.size() == longest_text) raise_error(err_illegal_function_call);
        text.push_back(static_cast<char>(byte));
        after_lf = byte == code_lf && !unit->literal;
    }
    return text;
}

std::string read_line(const NextByte& next, const LineRules& rules) {
    return read_line(NextUnit([&next]() -> std::optional<InputUnit> {
                         if (std::optional<std::uint8_t> byte = next())
                             return InputUnit{*byte, false};
                         return std::nullopt;
                     }),
                     rules);
}

std::string read_first_line(const NextByte& next, const LineRules& rules) {
    std::optional<std::uint8_t> first = next();
    if (!first || *first == code_end_of_file) raise_error(err_input_past_end);
    bool first_given = false;
    NextByte from_first = [&]() -> std::optional<std::uint8_t> {
        if (!first_given) {
            first_given = true;
            return first;
        }
        return next();
    };
    return read_line(from_first, rules);
}

}  // namespace kestrune
