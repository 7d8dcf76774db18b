// One key press as the console sees it: a character key or a special key.
#pragma once

#include <cstdint>

namespace kestrune {

// Keys without a character. The order groups them by what line entry does.
enum class SpecialKey : std::uint8_t {
    none,  // a character key: see Keystroke::code
    // Line-editing keys.
    left,
    right,
    home,
    end,
    insert,
    del,
    ctrl_left,
    ctrl_right,
    ctrl_end,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    // Keys that line entry answers with a beep.
    up,
    down,
    page_up,
    page_down,
    ctrl_home,
    ctrl_page_up,
    ctrl_page_down,
    shift_tab,
    ctrl_2,             // NUL from the keyboard
    alt_key,            // Alt with a letter, a digit, "-" or "="
    modified_function,  // Shift, Ctrl or Alt with a function key
    // Anything else a terminal reports (a sequence we do not use): ignored.
    other,
};

struct Keystroke {
    std::uint8_t code = 0;  // character code of a character key
    SpecialKey special = SpecialKey::none;
    // A code below 32 that arrived as its printed glyph (♥, U+2665, for 3)
    // instead of as the control byte: it is a character like any other and
    // never an editing key, so pasting "I ♥ NY" types six characters.
    bool glyph = false;
    friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

inline Keystroke character_key(std::uint8_t code) {
    return Keystroke{code, SpecialKey::none};
}
// The key of a character that arrived as its glyph. Only codes below 32 are
// marked: every other code is a character key whichever way it arrived.
inline Keystroke glyph_key(std::uint8_t code) {
    return Keystroke{code, SpecialKey::none, code < 32};
}
inline Keystroke special_key(SpecialKey key) {
    return Keystroke{0, key};
}
inline bool is_character(const Keystroke& key) {
    return key.special == SpecialKey::none;
}

}  // namespace kestrune
