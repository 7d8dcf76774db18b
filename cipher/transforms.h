// Scrambling and unscrambling: pad with "*", interleave the halves, reverse
// and raise each code by the next key; and the way back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cipher/key_cursor.h"

namespace kestrune {

inline constexpr char pad_character = '*';

struct UnscrambledText {
    std::string odd_part;   // positions 1, 3, 5, ... of the reversed, lowered message
    std::string even_part;  // positions 2, 4, 6, ...
};

// Calls emit with each scrambled character as it is made, before the next
// key is drawn; returns them all. "Illegal function call" when a code would
// pass 255, "Out of DATA" when the table runs out.
std::string scramble_text(KeyCursor& cursor, std::string_view sentence,
                          const std::function<void(std::uint8_t)>& emit);
// "Illegal function call" when a code would fall below 0, "Out of DATA" at
// the 297th character.
UnscrambledText unscramble_text(KeyCursor& cursor, std::string_view message);

}  // namespace kestrune
