// What a complete escape sequence means. The modifiers a terminal reports
// are folded onto the keys line entry knows, and the keys of each form come
// from a table whose entries say which terminals send them.
#include "console/keyboard/detail/key_sequences.h"

#include <array>
#include <vector>

#include "console/text/glyphs.h"

namespace kestrune {
namespace {

// ---------------------------------------------------------------------------
// Modifiers. Terminals report them as the parameter m = 1 + bits.

constexpr int mod_shift = 1;
constexpr int mod_alt = 2;
constexpr int mod_ctrl = 4;
constexpr int mod_super_hyper_meta = 8 | 16 | 32;  // kitty's further modifiers
constexpr int mod_locks = 64 | 128;                // kitty's Caps Lock and Num Lock: no modifiers

int modifier_bits(int m) {
    return (m <= 1 ? 0 : m - 1) & ~mod_locks;
}

constexpr Keystroke special(SpecialKey key) {
    return Keystroke{0, key};
}
constexpr Keystroke text(int code) {
    return Keystroke{static_cast<std::uint8_t>(code), SpecialKey::none};
}

bool is_function_key(SpecialKey key) {
    return key >= SpecialKey::f1 && key <= SpecialKey::f12;
}

SpecialKey ctrl_form(SpecialKey key) {
    switch (key) {
        case SpecialKey::left:
            return SpecialKey::ctrl_left;
        case SpecialKey::right:
            return SpecialKey::ctrl_right;
        case SpecialKey::home:
            return SpecialKey::ctrl_home;
        case SpecialKey::end:
            return SpecialKey::ctrl_end;
        case SpecialKey::page_up:
            return SpecialKey::ctrl_page_up;
        case SpecialKey::page_down:
            return SpecialKey::ctrl_page_down;
        default:
            return SpecialKey::other;
    }
}

// What a key with modifiers gives, folded onto the keys line entry knows:
//   F1-F12 with Shift, Ctrl or Alt (or any mix)        -> modified_function
//   Ctrl (with or without Shift) with Left, Right, Home, End, PgUp, PgDn
//                                                      -> ctrl_left .. ctrl_page_down
//   Ctrl with Up, Down, Insert, Delete or Shift-Tab    -> other
//   Shift alone with an editing key                    -> the plain key (Shift-Left is Left)
//   Alt, Super, Hyper or Meta with an editing key      -> other
//   a keypad character with anything but Shift         -> other
Keystroke with_modifiers(Keystroke key, int bits) {
    if (bits == 0) return key;
    if (is_character(key)) return (bits & ~mod_shift) != 0 ? special(SpecialKey::other) : key;
    if (is_function_key(key.special) || key.special == SpecialKey::modified_function) {
        return special(SpecialKey::modified_function);
    }
    if ((bits & (mod_alt | mod_super_hyper_meta)) != 0) return special(SpecialKey::other);
    if ((bits & mod_ctrl) != 0) return special(ctrl_form(key.special));
    return key;
}

// A key reported by its character code with modifiers: kitty's CSI code;m u
// and xterm's modifyOtherKeys CSI 27;m;code ~. Neither is switched on by this
// program, but a terminal left in such a mode still sends them.
Keystroke code_key(int code, int bits) {
    const Keystroke other = special(SpecialKey::other);
    if ((bits & mod_super_hyper_meta) != 0 || code < 0 || code > 0x10FFFF) return other;
    bool alt = (bits & mod_alt) != 0;
    bool ctrl = (bits & mod_ctrl) != 0;
    bool shift = (bits & mod_shift) != 0;
    if (alt) return !ctrl && is_alt_key_character(code) ? special(SpecialKey::alt_key) : other;
    if (ctrl) {
        if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')) return text(code & 0x1F);
        switch (code) {
            case '@':
            case ' ':
            case '2':
                return special(SpecialKey::ctrl_2);
            case '[':
                return text(27);
            case '\\':
                return text(28);
            case ']':
                return text(29);
            case '^':
            case '6':
                return text(30);
            case '_':
            case '-':
                return text(31);
            case 13:
                return text(10);  // Ctrl-Enter is a line feed on the PC keyboard
            default:
                return other;
        }
    }
    switch (code) {
        case 9:
            return shift ? special(SpecialKey::shift_tab) : text(9);
        case 13:
            return text(13);
        case 27:
            return text(27);
        case 8:
        case 127:
            return text(8);
        default:
            break;
    }
    if (code >= 32 && code < 127) return text(code);
    if (code >= 128) {
        if (auto glyph = unicode_to_cp437(static_cast<char32_t>(code))) return glyph_key(*glyph);
    }
    return other;
}

// ---------------------------------------------------------------------------
// The tables. Each entry: the final byte, the key number where the form has
// one ("~" keys), the key, and modifiers the form itself stands for.

struct SequenceKey {
    char final;
    int number;
    Keystroke key;
    int implied = 0;
};

constexpr std::array csi_keys{
    // Cursor keys in normal cursor mode: xterm, VTE, kitty, rxvt, tmux/screen,
    // Linux console. Modified: CSI 1;m A (xterm, tmux); CSI m A (older xterm).
    SequenceKey{'A', 0, special(SpecialKey::up)}, SequenceKey{'B', 0, special(SpecialKey::down)},
    SequenceKey{'C', 0, special(SpecialKey::right)}, SequenceKey{'D', 0, special(SpecialKey::left)},
    // Home and End: xterm, VTE, kitty in normal cursor mode.
    SequenceKey{'H', 0, special(SpecialKey::home)}, SequenceKey{'F', 0, special(SpecialKey::end)},
    // F1-F4 with modifiers: xterm, VTE, st, tmux (CSI 1;m P). A bare CSI P is
    // st's Delete (st_keys below). F3 modified can collide with a cursor
    // report, which this program never asks for.
    SequenceKey{'P', 0, special(SpecialKey::f1)}, SequenceKey{'Q', 0, special(SpecialKey::f2)},
    SequenceKey{'R', 0, special(SpecialKey::f3)}, SequenceKey{'S', 0, special(SpecialKey::f4)},
    // Shift-Tab: xterm, VTE, rxvt, tmux (the Linux console sends a plain Tab).
    SequenceKey{'Z', 0, special(SpecialKey::shift_tab)},
    // rxvt: Shift with an arrow.
    SequenceKey{'a', 0, special(SpecialKey::up), mod_shift},
    SequenceKey{'b', 0, special(SpecialKey::down), mod_shift},
    SequenceKey{'c', 0, special(SpecialKey::right), mod_shift},
    SequenceKey{'d', 0, special(SpecialKey::left), mod_shift},
    // "~" keys, numbered as on the VT220 keypad. Modified: CSI n;m ~ (xterm,
    // tmux), or rxvt's CSI n $ (Shift), CSI n ^ (Ctrl), CSI n @ (Ctrl-Shift).
    SequenceKey{'~', 1, special(SpecialKey::home)},  // PuTTY, tmux/screen, Linux console
    SequenceKey{'~', 2, special(SpecialKey::insert)}, SequenceKey{'~', 3, special(SpecialKey::del)},
    SequenceKey{'~', 4, special(SpecialKey::end)},  // PuTTY, tmux/screen, Linux console
    SequenceKey{'~', 5, special(SpecialKey::page_up)},
    SequenceKey{'~', 6, special(SpecialKey::page_down)},
    SequenceKey{'~', 7, special(SpecialKey::home)},  // rxvt
    SequenceKey{'~', 8, special(SpecialKey::end)},   // rxvt
    SequenceKey{'~', 11, special(SpecialKey::f1)},   // rxvt, xterm in VT220 mode
    SequenceKey{'~', 12, special(SpecialKey::f2)},
    SequenceKey{'~', 13, special(SpecialKey::f3)},  // also kitty's modified F3
    SequenceKey{'~', 14, special(SpecialKey::f4)}, SequenceKey{'~', 15, special(SpecialKey::f5)},
    SequenceKey{'~', 17, special(SpecialKey::f6)}, SequenceKey{'~', 18, special(SpecialKey::f7)},
    SequenceKey{'~', 19, special(SpecialKey::f8)}, SequenceKey{'~', 20, special(SpecialKey::f9)},
    SequenceKey{'~', 21, special(SpecialKey::f10)}, SequenceKey{'~', 23, special(SpecialKey::f11)},
    SequenceKey{'~', 24, special(SpecialKey::f12)},
    // F13-F20: rxvt and the Linux console send these for Shift with F3-F10
    // (their Shift-F1 and Shift-F2 are F11 and F12 and cannot be told apart).
    SequenceKey{'~', 25, special(SpecialKey::modified_function)},
    SequenceKey{'~', 26, special(SpecialKey::modified_function)},
    SequenceKey{'~', 28, special(SpecialKey::modified_function)},
    SequenceKey{'~', 29, special(SpecialKey::modified_function)},
    SequenceKey{'~', 31, special(SpecialKey::modified_function)},
    SequenceKey{'~', 32, special(SpecialKey::modified_function)},
    SequenceKey{'~', 33, special(SpecialKey::modified_function)},
    SequenceKey{'~', 34, special(SpecialKey::modified_function)},
    // Not listed, so other: bracketed paste marks (200~, 201~; the text
    // between them still arrives as keys), focus reports (CSI I, CSI O), the
    // keypad centre (CSI E, CSI G).
};

constexpr std::array ss3_keys{
    // Cursor keys, Home and End in application cursor mode: xterm, VTE,
    // kitty, tmux/screen.
    SequenceKey{'A', 0, special(SpecialKey::up)},
    SequenceKey{'B', 0, special(SpecialKey::down)},
    SequenceKey{'C', 0, special(SpecialKey::right)},
    SequenceKey{'D', 0, special(SpecialKey::left)},
    SequenceKey{'H', 0, special(SpecialKey::home)},
    SequenceKey{'F', 0, special(SpecialKey::end)},
    // F1-F4: xterm, VTE, kitty, tmux/screen. Older xterm put a modifier here
    // (SS3 2 P is Shift-F1).
    SequenceKey{'P', 0, special(SpecialKey::f1)},
    SequenceKey{'Q', 0, special(SpecialKey::f2)},
    SequenceKey{'R', 0, special(SpecialKey::f3)},
    SequenceKey{'S', 0, special(SpecialKey::f4)},
    // rxvt: Ctrl with an arrow.
    SequenceKey{'a', 0, special(SpecialKey::up), mod_ctrl},
    SequenceKey{'b', 0, special(SpecialKey::down), mod_ctrl},
    SequenceKey{'c', 0, special(SpecialKey::right), mod_ctrl},
    SequenceKey{'d', 0, special(SpecialKey::left), mod_ctrl},
    // The numeric keypad in application keypad mode, which some terminals
    // start in: its keys are the characters printed on them.
    SequenceKey{'M', 0, text(13)},
    SequenceKey{'X', 0, text('=')},
    SequenceKey{'j', 0, text('*')},
    SequenceKey{'k', 0, text('+')},
    SequenceKey{'l', 0, text(',')},
    SequenceKey{'m', 0, text('-')},
    SequenceKey{'n', 0, text('.')},
    SequenceKey{'o', 0, text('/')},
    SequenceKey{'p', 0, text('0')},
    SequenceKey{'q', 0, text('1')},
    SequenceKey{'r', 0, text('2')},
    SequenceKey{'s', 0, text('3')},
    SequenceKey{'t', 0, text('4')},
    SequenceKey{'u', 0, text('5')},
    SequenceKey{'v', 0, text('6')},
    SequenceKey{'w', 0, text('7')},
    SequenceKey{'x', 0, text('8')},
    SequenceKey{'y', 0, text('9')},
};

// st outside keypad-transmit mode sends some editing keys as the editing
// functions of the VT100 that they name, each a whole sequence of its own:
// CSI 4 h (insert mode) for Insert, CSI P (delete a character) for Delete,
// CSI J (erase below) for Ctrl-End; with Shift, CSI 2 K for Delete, CSI 2 J
// for Home and CSI K for End, which line entry takes as the plain keys.
// (Ctrl-Insert CSI L and Ctrl-Delete CSI M are in no table: other.) In
// keypad-transmit mode, which the program sets, st sends the VT220 forms
// (CSI 2 ~, CSI 3 ~, CSI 1;5F). No other terminal sends these bodies as keys;
// a bare CSI P is no terminal's F1 (that is SS3 P, CSI 11 ~ or CSI [ A).
struct WholeSequenceKey {
    std::string_view body;  // the bytes after ESC [, final byte included
    Keystroke key;
};

constexpr std::array st_keys{
    WholeSequenceKey{"4h", special(SpecialKey::insert)},
    WholeSequenceKey{"P", special(SpecialKey::del)},
    WholeSequenceKey{"J", special(SpecialKey::ctrl_end)},
    WholeSequenceKey{"2K", special(SpecialKey::del)},
    WholeSequenceKey{"2J", special(SpecialKey::home)},
    WholeSequenceKey{"K", special(SpecialKey::end)},
};

template <std::size_t N>
const SequenceKey* find_key(const std::array<SequenceKey, N>& table, char final, int number) {
    for (const SequenceKey& entry : table) {
        if (entry.final == final && entry.number == number) return &entry;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Interpreting complete sequences.

bool has_private_marker(std::string_view parameters) {
    return parameters.find_first_of("<=>?") != std::string_view::npos;
}

// "1;5" -> {1, 5}. An empty field is 0; ":" starts sub-parameters, which no
// key here needs. Large numbers are capped: no key number is that big.
std::vector<int> parse_numbers(std::string_view parameters) {
    std::vector<int> numbers;
    if (parameters.empty()) return numbers;
    numbers.push_back(0);
    bool in_sub_parameter = false;
    for (char c : parameters) {
        if (c == ';') {
            numbers.push_back(0);
            in_sub_parameter = false;
        } else if (c == ':') {
            in_sub_parameter = true;
        } else if (c >= '0' && c <= '9' && !in_sub_parameter && numbers.back() < 1'000'000) {
            numbers.back() = numbers.back() * 10 + (c - '0');
        }
    }
    return numbers;
}

// The modifier of a letter-final key: CSI 1;m X, or the older CSI m X.
int letter_modifier(const std::vector<int>& numbers) {
    if (numbers.size() >= 2) return numbers[1];
    if (numbers.size() == 1) return numbers[0];
    return 1;
}

Keystroke tilde_key(const std::vector<int>& numbers, int implied) {
    int number = numbers.empty() ? 0 : numbers[0];
    int m = numbers.size() >= 2 ? numbers[1] : 1;
    if (number == 27 && numbers.size() >= 3 && implied == 0) {
        return code_key(numbers[2], modifier_bits(m));
    }
    const SequenceKey* entry = find_key(csi_keys, '~', number);
    if (entry == nullptr) return special(SpecialKey::other);
    return with_modifiers(entry->key, modifier_bits(m) | entry->implied | implied);
}

}  // namespace

bool is_alt_key_character(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '=';
}

Keystroke interpret_csi(std::string_view body) {
    const Keystroke other = special(SpecialKey::other);
    if (body.size() == 2 && body[0] == '[') {  // Linux console F1-F5
        if (body[1] >= 'A' && body[1] <= 'E') {
            return special(
                static_cast<SpecialKey>(static_cast<int>(SpecialKey::f1) + body[1] - 'A'));
        }
        return other;
    }
    for (const WholeSequenceKey& entry : st_keys) {
        if (entry.body == body) return entry.key;
    }
    char final = body.back();
    std::string_view rest = body.substr(0, body.size() - 1);
    std::size_t parameter_end = 0;
    while (parameter_end < rest.size() && is_parameter(rest[parameter_end])) ++parameter_end;
    std::string_view parameters = rest.substr(0, parameter_end);
    if (parameter_end != rest.size() || has_private_marker(parameters)) return other;
    std::vector<int> numbers = parse_numbers(parameters);
    switch (final) {
        case '~':
            return tilde_key(numbers, 0);
        case '$':
            return tilde_key(numbers, mod_shift);
        case '^':
            return tilde_key(numbers, mod_ctrl);
        case '@':
            return tilde_key(numbers, mod_ctrl | mod_shift);
        case 'u':
            if (numbers.empty()) return other;
            return code_key(numbers[0], modifier_bits(numbers.size() >= 2 ? numbers[1] : 1));
        default:
            break;
    }
    const SequenceKey* entry = find_key(csi_keys, final, 0);
    if (entry == nullptr) return other;
    return with_modifiers(entry->key, modifier_bits(letter_modifier(numbers)) | entry->implied);
}

Keystroke interpret_ss3(std::string_view body) {
    std::string_view parameters = body.substr(0, body.size() - 1);
    const SequenceKey* entry = find_key(ss3_keys, body.back(), 0);
    if (entry == nullptr || has_private_marker(parameters)) return special(SpecialKey::other);
    return with_modifiers(
        entry->key, modifier_bits(letter_modifier(parse_numbers(parameters))) | entry->implied);
}

}  // namespace kestrune
