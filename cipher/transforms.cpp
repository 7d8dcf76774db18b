#include "cipher/transforms.h"

#include <algorithm>

#include "console/errors/run_error.h"

namespace kestrune {

namespace {

constexpr int highest_code = 255;

// The sentence evened to a length of two halves: one pad at the end of an
// odd-length sentence, also when it already ends in the pad.
std::string padded_sentence(std::string_view sentence) {
    std::string padded(sentence);
    if (padded.size() % 2 != 0) padded.push_back(pad_character);
    return padded;
}

// A1 B1 A2 B2 ... from the first and second halves of an even-length text.
std::string woven_halves(const std::string& padded) {
    const std::size_t half = padded.size() / 2;
    std::string woven;
    woven.reserve(padded.size());
    for (std::size_t i = 0; i < half; ++i) {
        woven.push_back(padded[i]);
        woven.push_back(padded[half + i]);
    }
    return woven;
}

int code_of(char character) {
    return static_cast<unsigned char>(character);
}

}  // namespace

std::string scramble_text(KeyCursor& cursor, std::string_view sentence,
                          const std::function<void(std::uint8_t)>& emit) {
    std::string reversed = woven_halves(padded_sentence(sentence));
    std::reverse(reversed.begin(), reversed.end());

    std::string scrambled;
    scrambled.reserve(reversed.size());
    for (char character : reversed) {
        const int code = code_of(character) + next_key(cursor);
        if (code > highest_code) raise_error(err_illegal_function_call);
        scrambled.push_back(static_cast<char>(code));
        // Shown (and printed) at once, so that a failure further on leaves
        // everything before it on the screen.
        emit(static_cast<std::uint8_t>(code));
    }
    return scrambled;
}

UnscrambledText unscramble_text(KeyCursor& cursor, std::string_view message) {
    std::string lowered;
    lowered.reserve(message.size());
    for (char character : message) {
        const int code = code_of(character) - next_key(cursor);
        if (code < 0) raise_error(err_illegal_function_call);
        lowered.push_back(static_cast<char>(code));
    }
    std::reverse(lowered.begin(), lowered.end());

    // Positions 1, 3, 5, ... give the first half of the sentence back,
    // positions 2, 4, 6, ... the second.
    UnscrambledText plain;
    plain.odd_part.reserve((lowered.size() + 1) / 2);
    plain.even_part.reserve(lowered.size() / 2);
    for (std::size_t i = 0; i < lowered.size(); ++i) {
        (i % 2 == 0 ? plain.odd_part : plain.even_part).push_back(lowered[i]);
    }
    return plain;
}

}  // namespace kestrune
