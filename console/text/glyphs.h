// Code page 437: the glyph of every character code 0 to 255 as a Unicode
// character, and the way back for keys typed on a UTF-8 terminal.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrune {

char32_t cp437_to_unicode(std::uint8_t code);
// For every code, the first code that shows the same character (code 0 for
// the space, for one): codes compare by their class without their
// characters being looked up, which the renderer does for whole rows of
// cells in every frame.
extern const std::array<std::uint8_t, 256> glyph_classes;
// The code whose glyph is this character, if code page 437 has one.
std::optional<std::uint8_t> unicode_to_cp437(char32_t character);
void append_utf8(std::string& out, char32_t character);

}  // namespace kestrune
