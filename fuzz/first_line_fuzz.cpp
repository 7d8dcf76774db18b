// Reading the first line of a message file or device from any bytes.
//
// Input: [flags] then the bytes. Flags: bit 0, byte 26 ends the input; bit 1,
// the LF after the ending CR goes with the line; bit 2, the bytes are given
// over and over up to 33,000 of them, so that a line can pass the longest
// text; bit 4, over and over past the bytes one line may take, so that a
// device that never ends a line is stopped; bit 3, read_line (the keyboard's
// reading, no first byte required) instead of read_first_line.
//
// Rules: the line and the error are those of a model written from the
// first-line rules; the line holds no byte 0, no 26 where 26 ends the input,
// and no CR that does not follow an LF; a line with none of CR, 0 and 26 in
// it is read whole; nothing is read past the line's ending CR but the one
// byte after it, nothing past a 26 that ends the input, and nothing is asked
// for again once the input has ended.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/errors/run_error.h"
#include "console/files/first_line.h"
#include "fuzz/fuzz_support.h"

namespace kestrune {
namespace {

using fuzz::expect;

constexpr std::size_t longest_text = 32767;
constexpr std::size_t past_longest_text = 33000;

// The input: the pattern given over and over up to length bytes.
struct Input {
    std::string_view pattern;
    std::size_t length = 0;
    std::uint8_t at(std::size_t i) const {
        return static_cast<std::uint8_t>(pattern[i % pattern.size()]);
    }
};

struct Reading {
    std::string text;
    int error = 0;
    std::size_t bytes_read = 0;  // at most this many for the model
};

Reading model(const Input& input, const LineRules& rules, bool first_required) {
    if (first_required && (input.length == 0 || input.at(0) == 26)) {
        return {"", err_input_past_end, 1};
    }
    Reading reading;
    bool after_lf = false;
    for (std::size_t i = 0; i < input.length; ++i) {
        if (i == line_read_budget) return {"", err_out_of_string_space, i + 1};
        const std::uint8_t byte = input.at(i);
        if (byte == 26 && rules.end_of_file_mark_ends) return {reading.text, 0, i + 1};
        if (byte == 0) continue;
        if (byte == 13 && !after_lf) {
            reading.bytes_read = i + 1 + (rules.consume_lf_after_cr ? 1 : 0);
            return reading;
        }
        if (reading.text.size() == longest_text) return {"", err_illegal_function_call, i + 1};
        reading.text += static_cast<char>(byte);
        after_lf = byte == 10;
    }
    reading.bytes_read = input.length;
    return reading;
}

Reading read(const Input& input, const LineRules& rules, bool first_required) {
    Reading reading;
    bool ended = false;
    NextByte next = [&]() -> std::optional<std::uint8_t> {
        expect(!ended, "nothing is asked for once the input has ended");
        if (reading.bytes_read == input.length) {
            ended = true;
            return std::nullopt;
        }
        return input.at(reading.bytes_read++);
    };
    try {
        reading.text = first_required ? read_first_line(next, rules) : read_line(next, rules);
    } catch (const RunError& error) {
        reading.error = error.number;
        reading.text.clear();
    }
    return reading;
}

void check_line(const Input& input, const LineRules& rules, const Reading& got) {
    const std::string& text = got.text;
    expect(text.find('\0') == std::string::npos, "a line holds no byte 0");
    if (rules.end_of_file_mark_ends) {
        expect(text.find('\x1A') == std::string::npos, "a line holds no 26 that ends the input");
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') expect(i > 0 && text[i - 1] == '\n', "a CR in a line follows an LF");
    }
    const bool plain =
        input.pattern.find_first_of(std::string_view("\r\0\x1A", 3)) == std::string_view::npos;
    if (plain && input.length == input.pattern.size()) {
        expect(text == input.pattern, "a line with no CR, 0 or 26 is read whole");
    }
}

}  // namespace
}  // namespace kestrune

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrune;
    fuzz::FuzzInput bytes(data, size);
    const std::uint8_t flags = bytes.byte();
    const LineRules rules{(flags & 1) != 0, (flags & 2) != 0};
    const bool first_required = (flags & 8) == 0;
    Input input{bytes.rest(), 0};
    input.length = input.pattern.size();
    if (!input.pattern.empty()) {
        if ((flags & 16) != 0) {
            input.length = line_read_budget + 1;
        } else if ((flags & 4) != 0) {
            input.length = past_longest_text;
        }
    }
    const Reading expected = model(input, rules, first_required);
    const Reading got = read(input, rules, first_required);
    fuzz::expect(got.error == expected.error, "the reading fails where the rules say");
    fuzz::expect(got.text == expected.text, "the line is the one the rules give");
    fuzz::expect(got.bytes_read <= expected.bytes_read, "nothing is read past the line's end");
    if (got.error == 0) check_line(input, rules, got);
    return 0;
}
