// The key notation: a readable spelling of keystrokes, used to write key
// scripts and to print keys in test failures.
#include "support/key_notation.h"

#include <array>
#include <cctype>
#include <optional>
#include <stdexcept>

#include "console/text/glyphs.h"

namespace kestrune {
namespace {

// Ties a name, without its brackets, to its keystroke. Names stand here in lower case because
// parse_name lowers what it looks up: an entry with a capital would never be found.
struct NamedKey {
    std::string_view name;
    Keystroke key;
};

// The cast keeps the low 8 bits, so callers must pass 0 to 255.
constexpr Keystroke char_key(int code) {
    return Keystroke{static_cast<std::uint8_t>(code), SpecialKey::none};
}
// The code is 0, as it is for <0>; the special field tells the two apart.
constexpr Keystroke special(SpecialKey key) {
    return Keystroke{0, key};
}

// Names in angle brackets. Where two names give the same key, the first one
// is the key's own name: key_name uses it.
constexpr std::array named_keys{
    NamedKey{"enter", char_key(13)},
    NamedKey{"esc", char_key(27)},
    NamedKey{"bs", char_key(8)},
    NamedKey{"tab", char_key(9)},
    NamedKey{"lt", char_key('<')},
    NamedKey{"c-\\", char_key(28)},
    NamedKey{"c-]", char_key(29)},
    NamedKey{"c-^", char_key(30)},
    NamedKey{"c-_", char_key(31)},
    NamedKey{"c-[", char_key(27)},
    NamedKey{"left", special(SpecialKey::left)},
    NamedKey{"right", special(SpecialKey::right)},
    NamedKey{"up", special(SpecialKey::up)},
    NamedKey{"down", special(SpecialKey::down)},
    NamedKey{"home", special(SpecialKey::home)},
    NamedKey{"end", special(SpecialKey::end)},
    NamedKey{"ins", special(SpecialKey::insert)},
    NamedKey{"del", special(SpecialKey::del)},
    NamedKey{"pgup", special(SpecialKey::page_up)},
    NamedKey{"pgdn", special(SpecialKey::page_down)},
    NamedKey{"c-left", special(SpecialKey::ctrl_left)},
    NamedKey{"c-right", special(SpecialKey::ctrl_right)},
    NamedKey{"c-home", special(SpecialKey::ctrl_home)},
    NamedKey{"c-end", special(SpecialKey::ctrl_end)},
    NamedKey{"c-pgup", special(SpecialKey::ctrl_page_up)},
    NamedKey{"c-pgdn", special(SpecialKey::ctrl_page_down)},
    NamedKey{"s-tab", special(SpecialKey::shift_tab)},
    NamedKey{"c-2", special(SpecialKey::ctrl_2)},
    NamedKey{"a-x", special(SpecialKey::alt_key)},
    NamedKey{"s-f1", special(SpecialKey::modified_function)},
    NamedKey{"other", special(SpecialKey::other)},
    NamedKey{"f1", special(SpecialKey::f1)},
    NamedKey{"f2", special(SpecialKey::f2)},
    NamedKey{"f3", special(SpecialKey::f3)},
    NamedKey{"f4", special(SpecialKey::f4)},
    NamedKey{"f5", special(SpecialKey::f5)},
    NamedKey{"f6", special(SpecialKey::f6)},
    NamedKey{"f7", special(SpecialKey::f7)},
    NamedKey{"f8", special(SpecialKey::f8)},
    NamedKey{"f9", special(SpecialKey::f9)},
    NamedKey{"f10", special(SpecialKey::f10)},
    NamedKey{"f11", special(SpecialKey::f11)},
    NamedKey{"f12", special(SpecialKey::f12)},
};

// The cast matters: isalnum is undefined for a negative char, which a byte from 128 on can be.
bool is_alt_key_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '=';
}

// <s-f1> .. <s-f12>, <c-fN>, <a-fN>: every modified function key is one key.
bool is_modified_function_name(std::string_view name) {
    // Leaves one or two characters after the "f", so number[0] exists below and the value stays
    // under 100.
    if (name.size() < 4 || name.size() > 5) return false;
    if (name[0] != 's' && name[0] != 'c' && name[0] != 'a') return false;
    if (name[1] != '-' || name[2] != 'f') return false;
    std::string_view number = name.substr(3);
    // Refuses "s-f0" and spellings such as "s-f01".
    if (number[0] == '0') return false;
    int value = 0;
    for (char c : number) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 12;
}

std::optional<Keystroke> character_code_name(std::string_view name) {
    // Three digits reach 999 at most, so the sum cannot overflow. Leading zeros are accepted:
    // "065" is 65, the letter A.
    if (name.empty() || name.size() > 3) return std::nullopt;
    int value = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 255) return std::nullopt;
    return char_key(value);
}

// The glyph of a code as UTF-8: "♥" for 3.
std::string glyph_text(std::uint8_t code) {
    std::string text;
    append_utf8(text, cp437_to_unicode(code));
    return text;
}

// <☺> .. <▼>: codes 1 to 31 typed as their glyphs. Code 0's glyph is the
// blank, which is the space bar.
std::optional<Keystroke> glyph_name(std::string_view name) {
    // Tries each code in turn, comparing whole UTF-8 strings, so a glyph followed by anything else
    // does not match.
    for (int code = 1; code < 32; ++code) {
        if (name == glyph_text(static_cast<std::uint8_t>(code))) {
            return glyph_key(static_cast<std::uint8_t>(code));
        }
    }
    return std::nullopt;
}

// Turns the text between the brackets into a key, trying the forms in order; a name that fits
// none, the empty one included, throws. Digits are a code and not the digit key: <1> is code 1,
// while the key 1 is written without brackets.
Keystroke parse_name(std::string_view original) {
    // Compared before the lowering below, which works byte by byte and is meant for ASCII names.
    if (auto glyph = glyph_name(original)) return *glyph;
    std::string name(original);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedKey& named : named_keys) {
        if (named.name == name) return named.key;
    }
    // <c-a> .. <c-z>: codes 1 to 26.
    if (name.size() == 3 && name[0] == 'c' && name[1] == '-' && name[2] >= 'a' && name[2] <= 'z') {
        // For "c-c" this is 2 + 1 = 3.
        return char_key(name[2] - 'a' + 1);
    }
    if (name.size() == 3 && name[0] == 'a' && name[1] == '-' && is_alt_key_character(name[2])) {
        return special(SpecialKey::alt_key);
    }
    // Which modifier and which number were given is lost here: <c-f5> and <s-f1> yield equal keys.
    if (is_modified_function_name(name)) return special(SpecialKey::modified_function);
    if (auto code = character_code_name(name)) return *code;
    throw std::invalid_argument("unknown key name <" + std::string(original) + ">");
}

}  // namespace

// Reads left to right, one keystroke per byte outside brackets, so a UTF-8 character there becomes
// several keys. A literal "<" has to be written <lt>. Any bad name throws, and the keys read so
// far are dropped.
std::vector<Keystroke> parse_keys(std::string_view notation) {
    std::vector<Keystroke> keys;
    std::size_t i = 0;
    while (i < notation.size()) {
        if (notation[i] != '<') {
            keys.push_back(char_key(static_cast<unsigned char>(notation[i])));
            ++i;
            continue;
        }
        // A name runs to the next ">"; no name holds ">" itself.
        std::size_t close = notation.find('>', i + 1);
        if (close == std::string_view::npos) {
            throw std::invalid_argument("unclosed key name in \"" + std::string(notation) + "\"");
        }
        // In "a<esc>b", i is 1 and close is 5: the name is the 3 characters from 2, and reading
        // goes on at 6.
        keys.push_back(parse_name(notation.substr(i + 1, close - i - 1)));
        i = close + 1;
    }
    return keys;
}

namespace {

std::string bracketed(std::string_view name) {
    std::string text = "<";
    text += name;
    text += '>';
    return text;
}

}  // namespace

// The reverse of parse_keys for plain codes: the text given reads back as the same code. Special
// keys that share one value come out under its first name in the table, so <a-q> prints as <a-x>
// and <c-f5> as <s-f1>.
std::string key_name(const Keystroke& key) {
    // Comes before the code lookups, which would name the control character with that code
    // instead.
    if (key.glyph) return bracketed(glyph_text(key.code));
    if (key.special != SpecialKey::none) {
        for (const NamedKey& named : named_keys) {
            if (named.key.special == key.special) return bracketed(named.name);
        }
        // Reached for a special key that the table does not list.
        return "<other>";
    }
    // Has to precede the ranges below: 13 gives <enter> rather than <c-m>, and 60 gives <lt>
    // rather than a bare "<", which parse_keys would take for the start of a name.
    for (const NamedKey& named : named_keys) {
        if (named.key == key) return bracketed(named.name);
    }
    if (key.code >= 1 && key.code <= 26) {
        return bracketed(std::string("c-") + static_cast<char>('a' + key.code - 1));
    }
    if (key.code >= 32 && key.code <= 126) return std::string(1, static_cast<char>(key.code));
    // What is left is 0, 127 and the codes from 128 on, spelled in decimal as character_code_name
    // reads them: 200 gives <200>.
    return bracketed(std::to_string(key.code));
}

}  // namespace kestrune
