// kestrune-passwd's reading of a typed word, fed any bytes as the terminal
// would give them with echo off.
//
// Input: the bytes typed; the input ends after the last.
//
// Rules: a word is given exactly when a '\n' was typed; it is the bytes
// before the first '\n', the first 256 of them when there are more; nothing
// is asked for after that '\n', nor after the input has ended.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/word_prompt.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrune;
    const std::string_view typed = fuzz::FuzzInput(data, size).rest();
    std::size_t taken = 0;
    bool ended = false;
    const std::optional<std::string> word = read_word_line([&]() -> std::optional<char> {
        fuzz::expect(!ended, "nothing is asked for after the input has ended");
        fuzz::expect(taken == 0 || typed[taken - 1] != '\n',
                     "nothing is asked for after the line end");
        if (taken == typed.size()) {
            ended = true;
            return std::nullopt;
        }
        return typed[taken++];
    });
    const std::size_t line_end = typed.find('\n');
    if (line_end == std::string_view::npos) {
        fuzz::expect(!word.has_value(), "no word without a line end");
        return 0;
    }
    fuzz::expect(word.has_value(), "a line end gives a word");
    fuzz::expect(taken == line_end + 1, "the line is read up to its end");
    const std::string_view line = typed.substr(0, std::min(line_end, longest_entry));
    fuzz::expect(*word == line, "the word is the line's first 256 bytes");
    return 0;
}
