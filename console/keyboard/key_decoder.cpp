// The terminal key decoder: the bytes a terminal sends in, keystrokes out.
//
// Sequences are taken apart by their grammar, not matched one by one:
//   CSI  ESC [  parameters (0x30-0x3F)*  intermediates (0x20-0x2F)*  final (0x40-0x7E)
//   SS3  ESC O  parameters*  final          (parameters only in old xterm's modified keys)
// and two forms outside that grammar:
//   rxvt ends the Shift form of a "~" key with "$", which the grammar calls an
//   intermediate: ESC [ 2 $ is Shift-Insert, complete as it stands;
//   the Linux console sends F1-F5 as ESC [ [ A .. E, where "[" would otherwise
//   be the final byte and leave a stray letter behind.
// What a complete sequence means comes from the tables below; one that is not
// in them gives SpecialKey::other and is never typed in as characters.
//
// Pending input: bytes that cannot be decoded yet (a lone ESC, a sequence
// begun but not finished, part of a UTF-8 character) wait in
// KeyDecoder::pending. A lone ESC waits lone_esc_timeout_ms and then is the
// Esc key; anything else waits sequence_timeout_ms and is then dropped
// without a key: a sequence cut short by a slow link is unreadable, and
// typing its bytes in as characters would be worse. A sequence longer than
// any key (longest_sequence) is other however it ends, so one that never
// ends is kept short while it waits.
#include "console/keyboard/key_decoder.h"

#include <array>

#include "console/screen/glyphs.h"

namespace kestrune {
namespace {

constexpr char esc = 0x1B;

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

bool is_alt_key_character(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '=';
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
    // F1-F4 with modifiers: xterm, VTE, tmux (CSI 1;m P); some emulators send them
    // plain. F3 modified can collide with a cursor report, which this program
    // never asks for.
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

template <std::size_t N>
const SequenceKey* find_key(const std::array<SequenceKey, N>& table, char final, int number) {
    for (const SequenceKey& entry : table) {
        if (entry.final == final && entry.number == number) return &entry;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Interpreting complete sequences.

bool is_parameter(char c) {
    return c >= 0x30 && c <= 0x3F;
}
bool is_intermediate(char c) {
    return c >= 0x20 && c <= 0x2F;
}
bool is_final(char c) {
    return c >= 0x40 && c <= 0x7E;
}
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

// body: the bytes after ESC [, final byte included.
Keystroke interpret_csi(std::string_view body) {
    const Keystroke other = special(SpecialKey::other);
    if (body.size() == 2 && body[0] == '[') {  // Linux console F1-F5
        if (body[1] >= 'A' && body[1] <= 'E') {
            return special(
                static_cast<SpecialKey>(static_cast<int>(SpecialKey::f1) + body[1] - 'A'));
        }
        return other;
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

// body: the bytes after ESC O, final byte included.
Keystroke interpret_ss3(std::string_view body) {
    std::string_view parameters = body.substr(0, body.size() - 1);
    const SequenceKey* entry = find_key(ss3_keys, body.back(), 0);
    if (entry == nullptr || has_private_marker(parameters)) return special(SpecialKey::other);
    return with_modifiers(
        entry->key, modifier_bits(letter_modifier(parse_numbers(parameters))) | entry->implied);
}

// ---------------------------------------------------------------------------
// Scanning: where does the unit at a position end?

enum class Scan {
    complete,    // end: one past its last byte
    incomplete,  // needs more bytes
    broken,      // end: the first byte that does not belong; what came before is dropped
};

struct Scanned {
    Scan scan;
    std::size_t end = 0;
    char32_t character = 0;  // UTF-8 only
};

// start: the first byte after ESC [.
Scanned scan_csi(std::string_view bytes, std::size_t start) {
    std::size_t i = start;
    if (i == bytes.size()) return {Scan::incomplete};
    if (bytes[i] == '[') {  // Linux console: ESC [ [ letter
        if (i + 1 == bytes.size()) return {Scan::incomplete};
        if (is_final(bytes[i + 1])) return {Scan::complete, i + 2};
        return {Scan::broken, i + 1};
    }
    while (i < bytes.size() && is_parameter(bytes[i])) ++i;
    if (i < bytes.size() && bytes[i] == '$') return {Scan::complete, i + 1};  // rxvt Shift form
    while (i < bytes.size() && is_intermediate(bytes[i])) ++i;
    if (i == bytes.size()) return {Scan::incomplete};
    if (is_final(bytes[i])) return {Scan::complete, i + 1};
    return {Scan::broken, i};
}

// start: the first byte after ESC O. Broken at start means the ESC O was not
// an SS3 at all.
Scanned scan_ss3(std::string_view bytes, std::size_t start) {
    std::size_t i = start;
    while (i < bytes.size() && is_parameter(bytes[i])) ++i;
    if (i == bytes.size()) return {Scan::incomplete};
    if (is_final(bytes[i])) return {Scan::complete, i + 1};
    return {Scan::broken, i};
}

// One UTF-8 character from its lead byte at start. Overlong forms, surrogates
// and values past U+10FFFF are broken.
Scanned scan_utf8(std::string_view bytes, std::size_t start) {
    auto lead = static_cast<unsigned char>(bytes[start]);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {Scan::broken, start + 1};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (start + k == bytes.size()) return {Scan::incomplete};
        auto byte = static_cast<unsigned char>(bytes[start + k]);
        unsigned char min = k == 1 ? low : 0x80;
        unsigned char max = k == 1 ? high : 0xBF;
        if (byte < min || byte > max) return {Scan::broken, start + k};
        value = (value << 6) | (byte & 0x3F);
    }
    return {Scan::complete, start + length, value};
}

// ---------------------------------------------------------------------------
// Decoding one unit. Each returns where the next unit starts, or nothing when
// the unit needs more bytes.

using Next = std::optional<std::size_t>;

// No key takes more bytes than this; a longer sequence, however it ends, is
// other. That lets an endless one be kept short while it waits.
constexpr std::size_t longest_sequence = 32;

Next decode_escape(std::string_view bytes, std::size_t i, std::vector<Keystroke>& out) {
    if (i + 1 == bytes.size()) return std::nullopt;  // a lone ESC: wait for more
    char next = bytes[i + 1];
    if (next == esc) {  // ESC ESC: one Esc, and the second ESC starts afresh
        out.push_back(text(27));
        return i + 1;
    }
    if (next == '[') {
        Scanned csi = scan_csi(bytes, i + 2);
        if (csi.scan == Scan::incomplete) return std::nullopt;
        if (csi.scan == Scan::complete) {
            out.push_back(csi.end - i > longest_sequence
                              ? special(SpecialKey::other)
                              : interpret_csi(bytes.substr(i + 2, csi.end - i - 2)));
        }
        return csi.end;
    }
    if (next == 'O') {
        Scanned ss3 = scan_ss3(bytes, i + 2);
        if (ss3.scan == Scan::incomplete) return std::nullopt;
        if (ss3.scan == Scan::complete) {
            out.push_back(ss3.end - i > longest_sequence
                              ? special(SpecialKey::other)
                              : interpret_ss3(bytes.substr(i + 2, ss3.end - i - 2)));
        } else if (ss3.end == i + 2) {
            out.push_back(special(SpecialKey::alt_key));  // Alt-Shift-O, then something else
        }
        return ss3.end;
    }
    if (static_cast<unsigned char>(next) >= 0x80) {
        // Alt with a non-ASCII character is no key of the PC keyboard.
        Scanned character = scan_utf8(bytes, i + 1);
        if (character.scan == Scan::incomplete) return std::nullopt;
        if (character.scan == Scan::broken) {
            out.push_back(text(27));
            return i + 1;
        }
        out.push_back(special(SpecialKey::other));
        return character.end;
    }
    // ESC and one character: Alt with that key. Alt with a control key
    // (Alt-Enter, Alt-Backspace) is other, like Alt with punctuation.
    out.push_back(special(is_alt_key_character(next) ? SpecialKey::alt_key : SpecialKey::other));
    return i + 2;
}

Next decode_unit(std::string_view bytes, std::size_t i, std::vector<Keystroke>& out) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == esc) return decode_escape(bytes, i, out);
    if (byte < 0x80) {
        if (byte == 0) {
            out.push_back(special(SpecialKey::ctrl_2));
        } else if (byte == 127) {
            out.push_back(text(8));  // Backspace, as most terminals send it
        } else {
            out.push_back(text(byte));
        }
        return i + 1;
    }
    Scanned character = scan_utf8(bytes, i);
    if (character.scan == Scan::incomplete) return std::nullopt;
    if (character.scan == Scan::complete) {
        // A glyph is a character key: ♥ is code 3 typed in, never Ctrl-C.
        if (auto code = unicode_to_cp437(character.character)) out.push_back(glyph_key(*code));
    }
    return character.end;  // broken: the bad bytes are dropped
}

// An unfinished sequence never needs its parameters kept at length: past
// this size it can only end as other, so it is kept as ESC [ ? (a private
// marker, which gives other), and an intermediate if it had reached them.
void shorten_pending(std::string& pending) {
    if (pending.size() <= longest_sequence) return;
    bool in_intermediates = is_intermediate(pending.back());
    pending = pending.substr(0, 2) + "?";
    if (in_intermediates) pending += ' ';
}

}  // namespace

void decoder_feed(KeyDecoder& decoder, std::string_view bytes, std::int64_t now_ms,
                  std::vector<Keystroke>& out) {
    // What waited too long acts first, as if its deadline had been met.
    decoder_expire(decoder, now_ms, out);
    if (bytes.empty()) return;
    std::size_t carried = decoder.pending.size();
    std::string buffer = std::move(decoder.pending);
    buffer.append(bytes);
    std::size_t i = 0;
    while (i < buffer.size()) {
        Next next = decode_unit(buffer, i, out);
        if (!next) break;
        i = *next;
    }
    decoder.pending = buffer.substr(i);
    if (!decoder.pending.empty() && i >= carried) decoder.pending_since = now_ms;
    shorten_pending(decoder.pending);
}

void decoder_expire(KeyDecoder& decoder, std::int64_t now_ms, std::vector<Keystroke>& out) {
    std::optional<std::int64_t> deadline = decoder_deadline(decoder);
    if (!deadline || now_ms < *deadline) return;
    if (decoder.pending.size() == 1 && decoder.pending[0] == esc) out.push_back(text(27));
    decoder.pending.clear();
}

std::optional<std::int64_t> decoder_deadline(const KeyDecoder& decoder) {
    if (decoder.pending.empty()) return std::nullopt;
    bool lone_esc = decoder.pending.size() == 1 && decoder.pending[0] == esc;
    return decoder.pending_since + (lone_esc ? lone_esc_timeout_ms : sequence_timeout_ms);
}

}  // namespace kestrune
