/*
 * Checks the two-way mapping between code page 437 bytes and Unicode characters, and the UTF-8
 * encoder that works on such characters. Pinned pairs fix chosen codes to known glyphs, while the
 * loops over the code range check properties of the whole table: no control characters, no
 * duplicates but the blank, and a reverse lookup that agrees with the forward one. Codes 0 and 32
 * share the blank, so the loops that need distinct glyphs start at 1 and treat 0 separately.
 */
#include "console/text/glyphs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kestrune {
namespace {

TEST(Glyphs, PinnedCodes) {
    struct Case {
        int code;
        char32_t glyph;
    };
    for (const Case& c :
         {Case{0x00, U' '}, Case{0x01, U'\u263A'}, Case{0x02, U'\u263B'}, Case{0x07, U'\u2022'},
          Case{0x08, U'\u25D8'}, Case{0x0D, U'\u266A'}, Case{0x1B, U'\u2190'},
          Case{0x1F, U'\u25BC'}, Case{'A', U'A'}, Case{'~', U'~'}, Case{0x7F, U'\u2302'},
          Case{0x80, U'\u00C7'}, Case{0x9E, U'\u20A7'}, Case{0xB0, U'\u2591'},
          Case{0xC5, U'\u253C'}, Case{0xDB, U'\u2588'}, Case{0xE1, U'\u00DF'},
          Case{0xFE, U'\u25A0'}, Case{0xFF, U'\u00A0'}}) {
        EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(c.code)), c.glyph)
            << "code " << c.code;
    }
}

// A control character reaching the terminal would act instead of showing.
TEST(Glyphs, NoGlyphIsAControlCharacter) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int code = 0; code < 256; ++code) {
        const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(code));
        // Excludes C0, DEL and C1 controls; U+00A0, the glyph of code 0xFF, lies just past the
        // last excluded value.
        EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F && !(glyph >= 0x80 && glyph < 0xA0))
            << "code " << code << " -> U+" << std::hex << static_cast<std::uint32_t>(glyph);
    }
}

// Every glyph is distinct, except that code 0 is shown as the same blank as
// code 32.
TEST(Glyphs, DistinctApartFromTheBlankOfCodeZero) {
    std::set<char32_t> glyphs;
    for (int code = 1; code < 256; ++code) {
        glyphs.insert(cp437_to_unicode(static_cast<std::uint8_t>(code)));
    }
    EXPECT_EQ(glyphs.size(), 255u);
    EXPECT_EQ(cp437_to_unicode(0), cp437_to_unicode(' '));
}

// Cells compare by the class of their codes: two codes share one exactly
// when they show the same character.
TEST(Glyphs, CodesShareAClassExactlyWhenTheyShowOneCharacter) {
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const bool same_glyph = cp437_to_unicode(static_cast<std::uint8_t>(a)) ==
                                    cp437_to_unicode(static_cast<std::uint8_t>(b));
            // ASSERT stops at the first differing pair, so one wrong class does not report a
            // failure for each pair it touches.
            ASSERT_EQ(glyph_classes[static_cast<std::size_t>(a)] ==
                          glyph_classes[static_cast<std::size_t>(b)],
                      same_glyph)
                << "codes " << a << " and " << b;
        }
    }
}

TEST(Glyphs, RoundTrip) {
    for (int code = 1; code < 256; ++code) {
        EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(code))), code)
            << "code " << code;
    }
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(0)), ' ');
}

TEST(Glyphs, CharactersOutsideTheCodePage) {
    // The lookup takes characters, not codes: U+0007 has no code, although code 7 shows U+2022.
    for (char32_t character :
         {U'\u0007', U'\u001B', U'\u007F', U'\u0085', U'\u20AC', U'\u4E00', U'\U0001F600'}) {
        EXPECT_EQ(unicode_to_cp437(character), std::nullopt)
            << "U+" << std::hex << static_cast<std::uint32_t>(character);
    }
}

TEST(Glyphs, LookAlikesTypedForAGlyph) {
    // Code 0xE1 shows U+00DF, so beta is a second character leading to it and does not come back
    // from the forward mapping.
    EXPECT_EQ(unicode_to_cp437(U'\u03B2'), 0xE1);  // beta
    EXPECT_EQ(unicode_to_cp437(U'\u03BC'), 0xE6);  // mu
}

TEST(Glyphs, Utf8Encoding) {
    struct Case {
        char32_t character;
        std::string bytes;
    };
    // The values sit on both sides of the length steps: U+07FF takes two bytes, U+0800 three,
    // U+FFFF three and U+10000 four.
    for (const Case& c :
         {Case{U'A', "A"}, Case{U'\u007E', "~"}, Case{U'\u0080', "\xC2\x80"},
          Case{U'\u00A0', "\xC2\xA0"}, Case{U'\u07FF', "\xDF\xBF"}, Case{U'\u0800', "\xE0\xA0\x80"},
          Case{U'\u263A', "\xE2\x98\xBA"}, Case{U'\uFFFF', "\xEF\xBF\xBF"},
          Case{U'\U00010000', "\xF0\x90\x80\x80"}, Case{U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
          // Not encodable: the replacement character instead.
          Case{char32_t{0xD800}, "\xEF\xBF\xBD"}, Case{char32_t{0x110000}, "\xEF\xBF\xBD"}}) {
        // Starting with text in the string shows that the encoder appends and does not overwrite.
        std::string out = "x";
        append_utf8(out, c.character);
        EXPECT_EQ(out, "x" + c.bytes)
            << "U+" << std::hex << static_cast<std::uint32_t>(c.character);
    }
}

}  // namespace
}  // namespace kestrune
