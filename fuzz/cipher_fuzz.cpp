// Scrambling and unscrambling any text from any place of the key cursor,
// against a model written from the closed form of the transforms.
//
// Input: [mode] [cursor] then the text. Mode bit 0: 0 scrambles the text as
// a sentence and unscrambles the result again; 1 unscrambles the text as a
// message. The cursor starts at (cursor x 2) modulo 297, so that a table
// running out is reached too.
//
// Rules: a scramble gives the model's text, emitted character by character,
// or stops with the model's error ("Illegal function call" where a code
// would pass 255, "Out of DATA" at the 297th key) after emitting what came
// before; unscrambling that text from the same place gives the padded
// sentence back, first half then second half. An unscramble gives the
// model's two parts or its error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/transforms.h"
#include "console/errors/run_error.h"
#include "fuzz/fuzz_support.h"

namespace kestrune {
namespace {

using fuzz::expect;

struct Expected {
    std::string text;  // every character made before a failure
    int error = 0;     // 0: none
};

// The k-th key from the start position, counted from 1; nothing past the
// table's end.
std::optional<int> key_at(int start, std::size_t k) {
    const std::size_t position = static_cast<std::size_t>(start) + k - 1;
    if (position >= static_cast<std::size_t>(code_table_size)) return std::nullopt;
    return edition_code_table()[position];
}

std::string padded(std::string_view sentence) {
    std::string text(sentence);
    if (text.size() % 2 != 0) text += pad_character;
    return text;
}

// R(2j - 1) is T(L + 1 - j) raised by key 2j - 1, R(2j) is T(h + 1 - j)
// raised by key 2j, for j = 1 to h, positions counted from 1.
Expected model_scramble(std::string_view sentence, int start) {
    const std::string t = padded(sentence);
    const std::size_t length = t.size();
    const std::size_t h = length / 2;
    Expected expected;
    for (std::size_t k = 1; k <= length; ++k) {
        const std::size_t j = (k + 1) / 2;
        const char source = k % 2 == 1 ? t[length - j] : t[h - j];
        const std::optional<int> key = key_at(start, k);
        if (!key) return {expected.text, err_out_of_data};
        const int code = static_cast<unsigned char>(source) + *key;
        if (code > 255) return {expected.text, err_illegal_function_call};
        expected.text += static_cast<char>(code);
    }
    return expected;
}

struct ExpectedParts {
    UnscrambledText parts;
    int error = 0;
};

ExpectedParts model_unscramble(std::string_view message, int start) {
    std::string lowered;
    for (std::size_t i = 1; i <= message.size(); ++i) {
        const std::optional<int> key = key_at(start, i);
        if (!key) return {{}, err_out_of_data};
        const int code = static_cast<unsigned char>(message[i - 1]) - *key;
        if (code < 0) return {{}, err_illegal_function_call};
        lowered += static_cast<char>(code);
    }
    ExpectedParts expected;
    for (std::size_t i = 0; i < lowered.size(); ++i) {
        // Reversed: H(i) is G(m + 1 - i).
        const char c = lowered[lowered.size() - 1 - i];
        (i % 2 == 0 ? expected.parts.odd_part : expected.parts.even_part) += c;
    }
    return expected;
}

void check_scramble(std::string_view sentence, int start) {
    const Expected expected = model_scramble(sentence, start);
    KeyCursor cursor{&edition_code_table(), start};
    std::string emitted;
    std::string scrambled;
    int error = 0;
    try {
        scrambled = scramble_text(cursor, sentence,
                                  [&emitted](std::uint8_t c) { emitted += static_cast<char>(c); });
    } catch (const RunError& raised) {
        error = raised.number;
    }
    expect(error == expected.error, "a scramble fails where the model fails, with its error");
    expect(emitted == expected.text, "a scramble emits the model's characters");
    if (error != 0) return;
    expect(scrambled == expected.text, "a scramble gives the model's text");
    expect(cursor.position == start + static_cast<int>(scrambled.size()),
           "a scramble draws one key per character");

    KeyCursor back{&edition_code_table(), start};
    const UnscrambledText plain = unscramble_text(back, scrambled);
    const std::string t = padded(sentence);
    expect(plain.odd_part == t.substr(0, t.size() / 2) && plain.even_part == t.substr(t.size() / 2),
           "unscrambling gives the two halves of the padded sentence back");
}

void check_unscramble(std::string_view message, int start) {
    const ExpectedParts expected = model_unscramble(message, start);
    KeyCursor cursor{&edition_code_table(), start};
    UnscrambledText plain;
    int error = 0;
    try {
        plain = unscramble_text(cursor, message);
    } catch (const RunError& raised) {
        error = raised.number;
    }
    expect(error == expected.error, "an unscramble fails where the model fails, with its error");
    if (error != 0) return;
    expect(plain.odd_part == expected.parts.odd_part && plain.even_part == expected.parts.even_part,
           "an unscramble gives the model's parts");
}

}  // namespace
}  // namespace kestrune

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestrune::fuzz::FuzzInput input(data, size);
    const bool unscramble = (input.byte() & 1) != 0;
    const int start = (input.byte() * 2) % (kestrune::code_table_size + 1);
    const std::string_view text = input.rest();
    if (unscramble) {
        kestrune::check_unscramble(text, start);
    } else {
        kestrune::check_scramble(text, start);
    }
    return 0;
}
