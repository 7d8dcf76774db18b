/*
 * Checks the text notation for keystrokes in both directions: parse_keys turns a string into a
 * list of keys, and key_name gives one key its canonical spelling. Tables pin down single names,
 * mixed text, alternative spellings and text that must throw. The round trip then joins both
 * functions, first key by key and then over all the names written as one string. The last test
 * covers glyph_key, whose marked codes the tables write as symbols such as <♥>.
 */
#include "support/key_notation.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kestrune {
namespace {

// The code must lie in 0 to 255, since the cast would silently wrap a larger one: 256 would become
// 0.
Keystroke ch(int code) {
    return character_key(static_cast<std::uint8_t>(code));
}

TEST(KeyNotation, ParsesEveryName) {
    struct Case {
        const char* notation;
        Keystroke key;
    };
    // A Ctrl letter gives its place in the alphabet, so <c-z> is 26, and a bare number is a
    // decimal character code. Since < opens a name, the character itself is spelled <lt>, while >
    // outside a name stands for itself.
    const Case cases[] = {
        {"A", ch('A')},
        {" ", ch(' ')},
        {">", ch('>')},
        {"<enter>", ch(13)},
        {"<esc>", ch(27)},
        {"<bs>", ch(8)},
        {"<tab>", ch(9)},
        {"<lt>", ch('<')},
        {"<c-a>", ch(1)},
        {"<c-c>", ch(3)},
        {"<c-z>", ch(26)},
        {"<c-\\>", ch(28)},
        {"<c-]>", ch(29)},
        {"<c-^>", ch(30)},
        {"<c-_>", ch(31)},
        {"<0>", ch(0)},
        {"<130>", ch(130)},
        {"<255>", ch(255)},
        {"<left>", special_key(SpecialKey::left)},
        {"<right>", special_key(SpecialKey::right)},
        {"<up>", special_key(SpecialKey::up)},
        {"<down>", special_key(SpecialKey::down)},
        {"<home>", special_key(SpecialKey::home)},
        {"<end>", special_key(SpecialKey::end)},
        {"<ins>", special_key(SpecialKey::insert)},
        {"<del>", special_key(SpecialKey::del)},
        {"<pgup>", special_key(SpecialKey::page_up)},
        {"<pgdn>", special_key(SpecialKey::page_down)},
        {"<c-left>", special_key(SpecialKey::ctrl_left)},
        {"<c-right>", special_key(SpecialKey::ctrl_right)},
        {"<c-home>", special_key(SpecialKey::ctrl_home)},
        {"<c-end>", special_key(SpecialKey::ctrl_end)},
        {"<c-pgup>", special_key(SpecialKey::ctrl_page_up)},
        {"<c-pgdn>", special_key(SpecialKey::ctrl_page_down)},
        {"<s-tab>", special_key(SpecialKey::shift_tab)},
        {"<c-2>", special_key(SpecialKey::ctrl_2)},
        {"<a-x>", special_key(SpecialKey::alt_key)},
        {"<s-f1>", special_key(SpecialKey::modified_function)},
        {"<other>", special_key(SpecialKey::other)},
        {"<f1>", special_key(SpecialKey::f1)},
        {"<f10>", special_key(SpecialKey::f10)},
        {"<f12>", special_key(SpecialKey::f12)},
        {"<☺>", glyph_key(1)},
        {"<♥>", glyph_key(3)},
        {"<♪>", glyph_key(13)},
        {"<▼>", glyph_key(31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notation);
        // Comparing with a one-element vector also proves that the name gives a single key.
        EXPECT_EQ(parse_keys(c.notation), std::vector<Keystroke>{c.key});
    }
}

TEST(KeyNotation, ParsesMixedText) {
    // Blanks between names are not separators but keys of their own, so this text gives seven
    // keys.
    EXPECT_EQ(parse_keys("AB<up>C <enter><lt>"),
              (std::vector<Keystroke>{ch('A'), ch('B'), special_key(SpecialKey::up), ch('C'),
                                      ch(' '), ch(13), ch('<')}));
    EXPECT_TRUE(parse_keys("").empty());
}

TEST(KeyNotation, OtherSpellingsGiveTheSameKey) {
    struct Case {
        const char* notation;
        const char* name;
    };
    // Case and leading zeros do not matter. Alt combinations share one key, named <a-x>, and
    // function keys with a modifier share <s-f1>, so which of them was written cannot be told from
    // the key.
    const Case cases[] = {
        {"<c-m>", "<enter>"}, {"<c-h>", "<bs>"},    {"<c-i>", "<tab>"},    {"<c-[>", "<esc>"},
        {"<C-A>", "<c-a>"},   {"<LEFT>", "<left>"}, {"<65>", "A"},         {"<60>", "<lt>"},
        {"<013>", "<enter>"}, {"<a-q>", "<a-x>"},   {"<a-7>", "<a-x>"},    {"<a-->", "<a-x>"},
        {"<a-=>", "<a-x>"},   {"<c-f5>", "<s-f1>"}, {"<a-f12>", "<s-f1>"}, {"<s-f10>", "<s-f1>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notation);
        std::vector<Keystroke> keys = parse_keys(c.notation);
        // Stops here on a wrong count, before keys[0] reads from a possibly empty vector.
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(key_name(keys[0]), c.name);
    }
}

TEST(KeyNotation, RefusesWhatIsNoKey) {
    for (const char* notation :
         {"<", "A<enter", "<>", "<nope>", "<256>", "<1000>", "<c-1>", "<a-[>", "<a-xy>", "<f13>",
          "<f0>", "<s-f13>", "<s-f0>", "<x-f1>", "<-5>"}) {
        SCOPED_TRACE(notation);
        EXPECT_THROW(parse_keys(notation), std::invalid_argument);
    }
}

TEST(KeyNotation, EveryKeyRoundTrips) {
    std::vector<Keystroke> keys;
    for (int code = 0; code < 256; ++code) keys.push_back(ch(code));
    // Glyph keys are added only for codes 1 to 31, where they differ from the plain character keys
    // already in the list.
    for (int code = 1; code < 32; ++code)
        keys.push_back(glyph_key(static_cast<std::uint8_t>(code)));
    // Relies on left being the first enumerator and other the last, without gaps; one placed after
    // other would go untested.
    for (int s = static_cast<int>(SpecialKey::left); s <= static_cast<int>(SpecialKey::other);
         ++s) {
        keys.push_back(special_key(static_cast<SpecialKey>(s)));
    }
    std::string all;
    for (const Keystroke& key : keys) {
        std::string name = key_name(key);
        SCOPED_TRACE(name);
        EXPECT_EQ(parse_keys(name), std::vector<Keystroke>{key});
        all += name;
    }
    // Names written one after another still come apart into the same keys.
    EXPECT_EQ(parse_keys(all), keys);
}

TEST(KeyNotation, NamesAreReadable) {
    struct Case {
        Keystroke key;
        const char* name;
    };
    // A code with a name of its own takes it before the Ctrl spelling: 13 is <enter>, while 10 has
    // none and becomes <c-j>.
    const Case cases[] = {{ch('a'), "a"},        {ch('~'), "~"},
                          {ch(13), "<enter>"},   {ch(10), "<c-j>"},
                          {ch(27), "<esc>"},     {ch(127), "<127>"},
                          {ch(0), "<0>"},        {ch(1), "<c-a>"},
                          {ch(200), "<200>"},    {special_key(SpecialKey::del), "<del>"},
                          {ch('<'), "<lt>"},     {special_key(SpecialKey::f11), "<f11>"},
                          {glyph_key(3), "<♥>"}, {glyph_key(8), "<◘>"}};
    for (const Case& c : cases) EXPECT_EQ(key_name(c.key), c.name);
}

TEST(GlyphKey, MarksOnlyTheCodesThatAreAlsoControlKeys) {
    EXPECT_NE(glyph_key(3), ch(3));  // ♥ is not Ctrl-C
    EXPECT_NE(glyph_key(1), ch(1));
    EXPECT_NE(glyph_key(31), ch(31));
    EXPECT_EQ(glyph_key('A'), ch('A'));
    EXPECT_EQ(glyph_key(127), ch(127));  // ⌂: 127 is never an editing code
    EXPECT_EQ(glyph_key(130), ch(130));
    // The mark that sets ♥ apart from Ctrl-C does not stop it from counting as a character.
    EXPECT_TRUE(is_character(glyph_key(3)));
}

}  // namespace
}  // namespace kestrune
