// What a complete escape sequence means: the keys that terminals send as
// CSI (ESC [) and SS3 (ESC O) sequences, looked up in tables and folded onto
// the keys line entry knows. A sequence that is in no table gives
// SpecialKey::other. The key decoder (key_decoder.h) finds where a sequence
// ends; this says what it is.
#pragma once

#include <string_view>

#include "console/keyboard/keys.h"

namespace kestrune {

// The byte classes of the sequence grammar:
//   ESC [  parameters (0x30-0x3F)*  intermediates (0x20-0x2F)*  final (0x40-0x7E)
inline bool is_parameter(char c) {
    return c >= 0x30 && c <= 0x3F;
}
inline bool is_intermediate(char c) {
    return c >= 0x20 && c <= 0x2F;
}
inline bool is_final(char c) {
    return c >= 0x40 && c <= 0x7E;
}

// The characters that Alt makes a key of on the PC keyboard: letters,
// digits, "-" and "=".
bool is_alt_key_character(int c);

// body: the bytes after ESC [, final byte included.
Keystroke interpret_csi(std::string_view body);
// body: the bytes after ESC O, final byte included.
Keystroke interpret_ss3(std::string_view body);

}  // namespace kestrune
