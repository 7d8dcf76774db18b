// Code page 437 as Unicode: the glyph table, its reverse and UTF-8 encoding.
#include "console/text/glyphs.h"

#include <array>
#include <iterator>

namespace kestrune {
namespace {

// The glyph of every code, eight to a line. Codes 0x00-0x1F and 0x7F are
// pictures, not controls: the terminal must never receive them as control
// bytes. Code 0 is shown as a plain blank (the same character as code 32);
// code 255 is the no-break space.
// clang-format off
constexpr char32_t glyph_table[] = {
    // 0x00-0x0F: blank, faces, card suits, bullet, inverse bullet, circle,
    // inverse circle, male and female signs, notes, sun
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    // 0x10-0x1F: pointers, arrows, double exclamation, pilcrow, section sign,
    // bar, right angle, triangles
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    // 0x20-0x7E: ASCII
    U' ',  U'!', U'"', U'#', U'$', U'%', U'&', U'\'',
    U'(',  U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0',  U'1', U'2', U'3', U'4', U'5', U'6', U'7',
    U'8',  U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@',  U'A', U'B', U'C', U'D', U'E', U'F', U'G',
    U'H',  U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P',  U'Q', U'R', U'S', U'T', U'U', U'V', U'W',
    U'X',  U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`',  U'a', U'b', U'c', U'd', U'e', U'f', U'g',
    U'h',  U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p',  U'q', U'r', U's', U't', U'u', U'v', U'w',
    U'x',  U'y', U'z', U'{', U'|', U'}', U'~',
    // 0x7F: house
    U'\u2302',
    // 0x80-0x9F: accented Latin letters, cent, pound, yen, peseta, florin
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 0xA0-0xAF: accented letters, ordinals, inverted question mark, not
    // signs, fractions, inverted exclamation mark, guillemets
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0-0xDF: shades, box drawing, blocks
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0-0xEF: Greek letters and mathematical signs
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 0xF0-0xFF: mathematical signs, degree, dots, root, superscripts, square,
    // no-break space
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};
// clang-format on
static_assert(std::size(glyph_table) == 256);

// Characters that terminals and keyboards commonly send for a glyph whose
// table entry is a look-alike from another Unicode block.
struct GlyphAlias {
    char32_t character;
    std::uint8_t code;
};
constexpr std::array<GlyphAlias, 4> glyph_aliases = {{
    {U'\u03B2', 0xE1},  // Greek beta for the sharp s
    {U'\u03BC', 0xE6},  // Greek mu for the micro sign
    {U'\u2126', 0xEA},  // ohm sign for capital omega
    {U'\u2211', 0xE4},  // summation sign for capital sigma
}};

}  // namespace

// Worked out at compile time, so that it is there before any other
// initialisation runs.
constexpr std::array<std::uint8_t, 256> glyph_classes = [] {
    std::array<std::uint8_t, 256> classes{};
    for (std::size_t code = 0; code < classes.size(); ++code) {
        std::size_t first = 0;
        while (glyph_table[first] != glyph_table[code]) ++first;
        classes[code] = static_cast<std::uint8_t>(first);
    }
    return classes;
}();

char32_t cp437_to_unicode(std::uint8_t code) {
    return glyph_table[code];
}

std::optional<std::uint8_t> unicode_to_cp437(char32_t character) {
    // Code 0 is skipped: its blank belongs to code 32.
    for (int code = 1; code < 256; ++code) {
        if (glyph_table[code] == character) return static_cast<std::uint8_t>(code);
    }
    for (const GlyphAlias& alias : glyph_aliases) {
        if (alias.character == character) return alias.code;
    }
    return std::nullopt;
}

void append_utf8(std::string& out, char32_t character) {
    // Surrogates and values past the Unicode range cannot be encoded.
    if ((character >= 0xD800 && character <= 0xDFFF) || character > 0x10FFFF) {
        character = U'\uFFFD';
    }
    auto byte = [&out](char32_t value) { out.push_back(static_cast<char>(value)); };
    if (character < 0x80) {
        byte(character);
    } else if (character < 0x800) {
        byte(0xC0 | (character >> 6));
        byte(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        byte(0xE0 | (character >> 12));
        byte(0x80 | ((character >> 6) & 0x3F));
        byte(0x80 | (character & 0x3F));
    } else {
        byte(0xF0 | (character >> 18));
        byte(0x80 | ((character >> 12) & 0x3F));
        byte(0x80 | ((character >> 6) & 0x3F));
        byte(0x80 | (character & 0x3F));
    }
}

}  // namespace kestrune
