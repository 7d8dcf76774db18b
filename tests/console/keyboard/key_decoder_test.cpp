#include "console/keyboard/key_decoder.h"
#include "support/key_notation.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/decoded_keys.h"

namespace kestrune {
namespace {

using namespace std::literals;
using testing::decode;

// Byte strings are written with octal "\033" for ESC: a hex escape would run
// on into a following letter a-f.
struct Case {
    std::string_view bytes;
    std::string_view keys;  // key notation
};

std::string names(const std::vector<Keystroke>& keys) {
    std::string out;
    for (const Keystroke& key : keys) out += key_name(key);
    return out;
}

std::string notation(std::string_view keys) {
    return names(parse_keys(keys));
}

std::string shown(std::string_view bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == 0x1B) {
            out += "ESC ";
        } else if (byte >= 0x21 && byte < 0x7F) {
            out += c;
            out += ' ';
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 15];
            out += ' ';
        }
    }
    return out;
}

void check_table(std::span<const Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.bytes));
        EXPECT_EQ(names(decode(c.bytes)), notation(c.keys));
    }
}

// ---------------------------------------------------------------------------
// Tables per terminal family.

constexpr Case control_bytes[] = {
    {"a", "a"},        {"Z~ ", "Z~ "},
    {"\r", "<enter>"}, {"\n", "<c-j>"},
    {"\x7f", "<bs>"},  {"\b", "<bs>"},
    {"\t", "<tab>"},   {"\0"sv, "<c-2>"},
    {"\x01", "<c-a>"}, {"\x03", "<c-c>"},
    {"\x07", "<c-g>"}, {"\x13\x11\x16", "<c-s><c-q><c-v>"},
    {"\x1a", "<c-z>"}, {"\x1c\x1d\x1e\x1f", "<c-\\><c-]><c-^><c-_>"},
};

constexpr Case alt_keys[] = {
    {"\033a", "<a-x>"},    {"\033Z", "<a-x>"},          {"\0337", "<a-x>"},
    {"\033-", "<a-x>"},    {"\033=", "<a-x>"},          {"\033,", "<other>"},
    {"\033 ", "<other>"},  {"\033]", "<other>"},        {"\033\x7f", "<other>"},
    {"\033\r", "<other>"}, {"\033\xC3\xA9", "<other>"}, {"\033\033", "<esc><esc>"},
    {"\033", "<esc>"},     {"\033\033[A", "<esc><up>"}, {"\033\033a", "<esc><a-x>"}};

// xterm, VTE (GNOME Terminal and others) and kitty in its legacy mode.
constexpr Case xterm_family[] = {
    {"\033[A", "<up>"},
    {"\033[B", "<down>"},
    {"\033[C", "<right>"},
    {"\033[D", "<left>"},
    {"\033OA", "<up>"},  // application cursor mode
    {"\033OB", "<down>"},
    {"\033OC", "<right>"},
    {"\033OD", "<left>"},
    {"\033[H", "<home>"},
    {"\033[F", "<end>"},
    {"\033OH", "<home>"},
    {"\033OF", "<end>"},
    {"\033[2~", "<ins>"},
    {"\033[3~", "<del>"},
    {"\033[5~", "<pgup>"},
    {"\033[6~", "<pgdn>"},
    {"\033OP", "<f1>"},
    {"\033OQ", "<f2>"},
    {"\033OR", "<f3>"},
    {"\033OS", "<f4>"},
    {"\033[15~", "<f5>"},
    {"\033[17~", "<f6>"},
    {"\033[18~", "<f7>"},
    {"\033[19~", "<f8>"},
    {"\033[20~", "<f9>"},
    {"\033[21~", "<f10>"},
    {"\033[23~", "<f11>"},
    {"\033[24~", "<f12>"},
    {"\033[1;5D", "<c-left>"},
    {"\033[1;5C", "<c-right>"},
    {"\033[1;5H", "<c-home>"},
    {"\033[1;5F", "<c-end>"},
    {"\033[5;5~", "<c-pgup>"},
    {"\033[6;5~", "<c-pgdn>"},
    {"\033[1;6D", "<c-left>"},  // Ctrl-Shift works like Ctrl
    {"\033[Z", "<s-tab>"},
    {"\033[1;2P", "<s-f1>"},
    {"\033[1;5S", "<s-f1>"},
    {"\033[15;5~", "<s-f1>"},
    {"\033[24;3~", "<s-f1>"},
    {"\033[13;2~", "<s-f1>"},  // kitty's Shift-F3
    {"\033O2P", "<s-f1>"},     // older xterm
    {"\033O5D", "<c-left>"},   // older xterm
    {"\033[5C", "<c-right>"},  // older xterm
    // Other modified forms.
    {"\033[1;2A", "<up>"},
    {"\033[1;2D", "<left>"},
    {"\033[1;2H", "<home>"},
    {"\033[2;2~", "<ins>"},
    {"\033[1;5A", "<other>"},
    {"\033[1;5B", "<other>"},
    {"\033[3;5~", "<other>"},
    {"\033[1;3D", "<other>"},
    {"\033[5;3~", "<other>"},
    {"\033[1;9C", "<other>"},  // Super (kitty)
    {"\033[1;5Z", "<other>"},
    // modifyOtherKeys and kitty's CSI u form.
    {"\033[27;5;97~", "<c-a>"},
    {"\033[27;3;97~", "<a-x>"},
    {"\033[27;5;105~", "<tab>"},
    {"\033[97;5u", "<c-a>"},
    {"\033[97u", "a"},
    {"\033[27u", "<esc>"},
    {"\033[127u", "<bs>"},
    {"\033[9;2u", "<s-tab>"},
    {"\033[13;5u", "<c-j>"},
    {"\033[50;5u", "<c-2>"},
    {"\033[49;3u", "<a-x>"},
    {"\033[44;3u", "<other>"},
    {"\033[233u", "<130>"},
    {"\033[97;69u", "<c-a>"},  // Caps Lock is no modifier
    {"\033[57399u", "<other>"},
    // kitty's lock bits (Caps Lock 64, Num Lock 128) are no modifiers of
    // function and editing keys either.
    {"\033[1;129P", "<f1>"},
    {"\033[1;65P", "<f1>"},
    {"\033[1;193Q", "<f2>"},
    {"\033[15;129~", "<f5>"},
    {"\033[24;65~", "<f12>"},
    {"\033[1;130P", "<s-f1>"},  // Shift with Num Lock
    {"\033[1;133D", "<c-left>"},
    {"\033[1;65A", "<up>"},
    {"\033[3;129~", "<del>"},
    {"\033[27;129;97~", "a"},
};

constexpr Case rxvt_family[] = {
    {"\033[7~", "<home>"},  {"\033[8~", "<end>"},    {"\033[11~", "<f1>"},
    {"\033[12~", "<f2>"},   {"\033[13~", "<f3>"},    {"\033[14~", "<f4>"},
    {"\033[15~", "<f5>"},   {"\033Od", "<c-left>"},  {"\033Oc", "<c-right>"},
    {"\033Oa", "<other>"},  {"\033Ob", "<other>"},   {"\033[7^", "<c-home>"},
    {"\033[8^", "<c-end>"}, {"\033[5^", "<c-pgup>"}, {"\033[6^", "<c-pgdn>"},
    {"\033[3^", "<other>"}, {"\033[a", "<up>"},      {"\033[d", "<left>"},
    {"\033[7$", "<home>"},  {"\033[2$", "<ins>"},    {"\033[3$", "<del>"},
    {"\033[11^", "<s-f1>"}, {"\033[23$", "<s-f1>"},  {"\033[24^", "<s-f1>"},
    {"\033[11@", "<s-f1>"}, {"\033[25~", "<s-f1>"},  {"\033[34~", "<s-f1>"},
    {"\033[Z", "<s-tab>"},  {"\033[2$x", "<ins>x"},  {"\033[$", "<other>"},
};

constexpr Case linux_console[] = {
    {"\033[[A", "<f1>"},    {"\033[[B", "<f2>"},    {"\033[[C", "<f3>"},   {"\033[[D", "<f4>"},
    {"\033[[E", "<f5>"},    {"\033[17~", "<f6>"},   {"\033[24~", "<f12>"}, {"\033[1~", "<home>"},
    {"\033[4~", "<end>"},   {"\033[2~", "<ins>"},   {"\033[3~", "<del>"},  {"\033[5~", "<pgup>"},
    {"\033[6~", "<pgdn>"},  {"\033[A", "<up>"},     {"\033[D", "<left>"},  {"\033[G", "<other>"},
    {"\033[25~", "<s-f1>"}, {"\033[[Z", "<other>"}, {"\033[[Ax", "<f1>x"}, {"\033[[\r", "<enter>"},
    {"\033\t", "<s-tab>"},  // Shift-Tab (Alt-Tab sends the same)
};

constexpr Case tmux_screen[] = {
    {"\033[1~", "<home>"},     {"\033[4~", "<end>"},      {"\033OP", "<f1>"},
    {"\033OS", "<f4>"},        {"\033[1;5D", "<c-left>"}, {"\033[1;5C", "<c-right>"},
    {"\033[1;5H", "<c-home>"}, {"\033[1;5F", "<c-end>"},  {"\033[5;5~", "<c-pgup>"},
    {"\033[6;5~", "<c-pgdn>"}, {"\033[Z", "<s-tab>"},     {"\033OA", "<up>"},
    {"\033[A", "<up>"},
};

// The numeric keypad in application keypad mode (xterm, VTE, tmux).
constexpr Case application_keypad[] = {
    {"\033OM", "<enter>"}, {"\033Op", "0"}, {"\033Oy", "9"},        {"\033Ou", "5"},
    {"\033Ok", "+"},       {"\033Om", "-"}, {"\033Oj", "*"},        {"\033Oo", "/"},
    {"\033On", "."},       {"\033OX", "="}, {"\033O5p", "<other>"},
};

// Complete sequences that name no key here: swallowed whole as one <other>,
// and what follows them is decoded as usual.
constexpr Case unknown_sequences[] = {
    {"\033[99~", "<other>"},
    {"\033[99~A", "<other>A"},
    {"\033[<0;10;5M", "<other>"},  // an SGR mouse report
    {"\033[2 q", "<other>"},       // intermediate byte
    {"\033[I\033[O", "<other><other>"},
    {"\033[200~hi\033[201~", "<other>hi<other>"},
    {"\033[E", "<other>"},
    {"\033Oz", "<other>"},
    {"\033O?A", "<other>"},
    {"\033[u", "<other>"},
    {"\033[16;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15~", "<other>"},
    {"\033[000000000000000000000000000000001;5D", "<other>"},  // longer than any key
    {"\033[99999999999999999999~", "<other>"},
    // Long, and ending as device attributes do, but with no marker of them.
    {"\033[1=====================================c", "<other>"},
};

// st outside keypad-transmit mode, as measured: Insert, Delete and Ctrl-End
// as the VT100 editing functions they name, Shift-Delete, Shift-Home and
// Shift-End likewise (taken as the plain keys). Ctrl-Home is CSI H, Home's
// own sequence, and Ctrl-Insert and Ctrl-Delete (CSI L, CSI M) are other.
// Modified F1 keeps its parameters and stays F1.
constexpr Case st_normal_keypad[] = {
    {"\033[4h", "<ins>"},    {"\033[P", "<del>"},
    {"\033[J", "<c-end>"},   {"\033[2K", "<del>"},
    {"\033[2J", "<home>"},   {"\033[K", "<end>"},
    {"\033[L", "<other>"},   {"\033[M", "<other>"},
    {"\033[H", "<home>"},    {"\033[4~", "<end>"},
    {"\033[1;2P", "<s-f1>"}, {"\033[2P", "<s-f1>"},
    {"\033[4l", "<other>"},  {"\033[3J", "<other>"},
    {"\033[1K", "<other>"},  {"AB\033[4hX\033[P", "AB<ins>X<del>"},
};

// The terminal's answers to the questions asked at start: no keys, and the
// keys around them are kept.
constexpr Case terminal_reports[] = {
    {"\033[?1;2c", ""},                              // primary device attributes
    {"\033[?64;1;2;6;9;15;16;17;18;21;22;28c", ""},  // longer than any key
    {"\033[>0;95;0c", ""},                           // secondary
    {"\033P1$r2 q\033\\", ""},                       // the cursor's style
    {"\033P0$r\033\\", ""},                          // not known
    {"a\033P1$r4 q\033\\b\033[?6cc", "abc"},
    {"\033P", "<a-x>"},  // Alt-Shift-P alone
    {"\033Px", "<a-x>x"},
    {"\033P1x", "<a-x>1x"},
    {"\033P1$x", "<a-x>1$x"},
    {"\033P1", "<a-x>1"},                  // waited for as long as a lone Esc, then typed keys
    {"\033P1$r2 q\033[A", "<up>"},         // cut short by another sequence
    {"\033]12;rgb:cccc/cccc/cccc\a", ""},  // the cursor's colour
    {"\033]12;rgb:0000/0000/0000\033\\x", "x"},  // ended by ST
    {"\033]", "<other>"},                        // Alt-] alone
    {"\033]1x", "<other>1x"},
    {"\033]12x", "<other>12x"},
};

// Sequences cut off by a byte that cannot be part of them: what came before
// is dropped, and decoding goes on at that byte.
constexpr Case broken_sequences[] = {
    {"\033[1;\x01", "<c-a>"},    {"\033[12\033[A", "<up>"},
    {"\033[\r", "<enter>"},      {"\033[2 5~", "5~"},
    {"\033[1\xC3\xA9", "<130>"}, {"\033O\r", "<a-x><enter>"},  // ESC O was Alt-Shift-O
    {"\033O5\r", "<enter>"},
};

constexpr Case utf8[] = {
    {"\xC3\xA9", "<130>"},      // é
    {"\xC3\x9F", "<225>"},      // ß
    {"\xE2\x98\xBA", "<☺>"},    // ☺: code 1 typed as its glyph
    {"\xE2\x96\x88", "<219>"},  // █
    {"\xE2\x82\xAC", ""},       // € has no glyph in code page 437
    {"\xF0\x9F\x98\x80", ""},   // nor has an emoji
    {"A\xFF"
     "B",
     "AB"},            // a byte that never starts a character
    {"\x80\xBF", ""},  // continuation bytes alone
    {"\xC3"
     "A",
     "A"},  // a character cut off
    {"\xE2\x98"
     "A",
     "A"},
    {"\xC0\xAF\xC1\xBF", ""},  // overlong forms
    {"\xE0\x80\xAF", ""},
    {"\xED\xA0\x80", ""},      // a surrogate
    {"\xF4\x90\x80\x80", ""},  // past U+10FFFF
    {"\xC3\xA9\xC3\xA9x", "<130><130>x"},
};

// Glyphs of the codes below 32 are characters: typed or pasted, they give
// their code and never the control key of that code. Only the control bytes
// themselves edit.
constexpr Case glyphs_of_control_codes[] = {
    {"\xE2\x99\xA5", "<♥>"},    // ♥ is code 3, not Ctrl-C
    {"\xE2\x99\xAA", "<♪>"},    // ♪ is code 13, not Enter
    {"\xE2\x97\x98", "<◘>"},    // ◘ is code 8, not Backspace
    {"\xE2\x97\x8B", "<○>"},    // ○ is code 9, not Tab
    {"\xE2\x99\xA3", "<♣>"},    // ♣ is code 5, not Ctrl-E
    {"\xE2\x80\xA2", "<•>"},    // • is code 7, not Ctrl-G
    {"\xE2\x96\xBC", "<▼>"},    // ▼ is code 31
    {"\xE2\x8C\x82", "<127>"},  // ⌂ is character 127; the byte 127 is Backspace
    {"\x7f", "<bs>"},
    {" ", " "},  // code 0 shows as a blank: the space bar gives 32
    {"I \xE2\x99\xA5 NY\r", "I <♥> NY<enter>"},
    {"\033[9829u", "<♥>"},  // kitty's form of the same character
};

constexpr Case several_keys[] = {
    {"ab\033[Ac\033OPd\r", "ab<up>c<f1>d<enter>"},
    {"\033[D\033[D\033[3~X", "<left><left><del>X"},
    {"\033a\033[1;5D\x7f\xC3\xA9\033", "<a-x><c-left><bs><130><esc>"},
};

TEST(KeyDecoder, ControlBytes) {
    check_table(control_bytes);
}
TEST(KeyDecoder, AltKeysAndEsc) {
    check_table(alt_keys);
}
TEST(KeyDecoder, XtermVteKitty) {
    check_table(xterm_family);
}
TEST(KeyDecoder, Rxvt) {
    check_table(rxvt_family);
}
TEST(KeyDecoder, LinuxConsole) {
    check_table(linux_console);
}
TEST(KeyDecoder, TmuxAndScreen) {
    check_table(tmux_screen);
}
TEST(KeyDecoder, ApplicationKeypad) {
    check_table(application_keypad);
}
TEST(KeyDecoder, StOutsideKeypadTransmitMode) {
    check_table(st_normal_keypad);
}
TEST(KeyDecoder, TerminalReportsAreNoKeys) {
    check_table(terminal_reports);
}
TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
    check_table(unknown_sequences);
}
TEST(KeyDecoder, BrokenSequencesAreDropped) {
    check_table(broken_sequences);
}
TEST(KeyDecoder, Utf8Characters) {
    check_table(utf8);
}
TEST(KeyDecoder, GlyphsOfControlCodesAreCharacters) {
    check_table(glyphs_of_control_codes);
}
TEST(KeyDecoder, SeveralKeysInOneFeed) {
    check_table(several_keys);
}

// ---------------------------------------------------------------------------
// Split feeds: a sequence that arrives in pieces decodes as it does whole.

std::vector<std::span<const Case>> all_tables() {
    return {control_bytes,           alt_keys,          xterm_family,       rxvt_family,
            linux_console,           tmux_screen,       application_keypad, st_normal_keypad,
            terminal_reports,        unknown_sequences, broken_sequences,   utf8,
            glyphs_of_control_codes, several_keys};
}

TEST(KeyDecoder, SplitAtAnyPointDecodesTheSame) {
    for (std::span<const Case> table : all_tables()) {
        for (const Case& c : table) {
            for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
                SCOPED_TRACE(shown(c.bytes) + "cut at " + std::to_string(cut));
                KeyDecoder decoder;
                std::vector<Keystroke> keys;
                decoder_feed(decoder, c.bytes.substr(0, cut), 100, keys);
                decoder_feed(decoder, c.bytes.substr(cut), 110, keys);
                decoder_expire(decoder, 100'000, keys);
                EXPECT_EQ(names(keys), notation(c.keys));
            }
        }
    }
}

TEST(KeyDecoder, ByteByByteDecodesTheSame) {
    for (std::span<const Case> table : all_tables()) {
        for (const Case& c : table) {
            SCOPED_TRACE(shown(c.bytes));
            KeyDecoder decoder;
            std::vector<Keystroke> keys;
            std::int64_t now = 0;
            for (char byte : c.bytes) {
                decoder_feed(decoder, std::string_view(&byte, 1), now, keys);
                now += 1;  // well within the lone Esc's wait
            }
            decoder_expire(decoder, 100'000, keys);
            EXPECT_EQ(names(keys), notation(c.keys));
        }
    }
}

// ---------------------------------------------------------------------------
// The terminal's own keys: a made-up entry in the manner of PuTTY's, whose
// plain arrows come as SS3 in keypad-transmit mode and whose Ctrl-arrows
// come as the CSI forms that other terminals send for the plain arrows. It
// also names CSI H Ctrl-Home, where the built-in tables read Home.

const std::vector<EntryKey>& putty_like_entry() {
    static const std::vector<EntryKey> keys = {
        {"\033OD", special_key(SpecialKey::left)},
        {"\033OC", special_key(SpecialKey::right)},
        {"\033OA", special_key(SpecialKey::up)},
        {"\033OB", special_key(SpecialKey::down)},
        {"\033[D", special_key(SpecialKey::ctrl_left)},
        {"\033[C", special_key(SpecialKey::ctrl_right)},
        {"\033[A", special_key(SpecialKey::other)},
        {"\033[B", special_key(SpecialKey::other)},
        {"\033[1~", special_key(SpecialKey::home)},
        {"\033[4~", special_key(SpecialKey::end)},
        {"\033[H", special_key(SpecialKey::ctrl_home)},
    };
    return keys;
}

constexpr Case entry_named_keys[] = {
    // The entry's word counts where the built-in tables read another key.
    {"\033[D", "<c-left>"},
    {"\033[C", "<c-right>"},
    {"\033[A", "<other>"},
    {"\033[B", "<other>"},
    {"\033[H", "<c-home>"},
    // And where they agree.
    {"\033OD", "<left>"},
    {"\033OC", "<right>"},
    {"\033OA", "<up>"},
    {"\033[1~", "<home>"},
    {"\033[4~", "<end>"},
    // What the entry does not name, the built-in tables read.
    {"\033[1;5D", "<c-left>"},
    {"\033[1D", "<left>"},
    {"\033[3~", "<del>"},
    {"\033[F", "<end>"},
    {"\033OP", "<f1>"},
    {"\033[1;5H", "<c-home>"},
    // Only a whole sequence is the entry's: one that begins as the entry's
    // and goes on is another.
    {"\033[DD", "<c-left>D"},
    {"AB\033[DX\033OD\033[C", "AB<c-left>X<left><c-right>"},
    {"\033\033[D", "<esc><c-left>"},
    // Answers of the terminal stay answers.
    {"\033[?62;22c\033[D", "<c-left>"},
};

TEST(KeyDecoderEntryKeys, TheTerminalsOwnKeysComeFirst) {
    for (const Case& c : entry_named_keys) {
        SCOPED_TRACE(shown(c.bytes));
        EXPECT_EQ(names(decode(c.bytes, putty_like_entry())), notation(c.keys));
    }
}

TEST(KeyDecoderEntryKeys, SplitOrByteByByteDecodesTheSame) {
    for (const Case& c : entry_named_keys) {
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
            SCOPED_TRACE(shown(c.bytes) + "cut at " + std::to_string(cut));
            KeyDecoder decoder;
            decoder.entry_keys = putty_like_entry();
            std::vector<Keystroke> keys;
            decoder_feed(decoder, c.bytes.substr(0, cut), 100, keys);
            decoder_feed(decoder, c.bytes.substr(cut), 110, keys);
            decoder_expire(decoder, 100'000, keys);
            EXPECT_EQ(names(keys), notation(c.keys));
        }
        SCOPED_TRACE(shown(c.bytes) + "byte by byte");
        KeyDecoder decoder;
        decoder.entry_keys = putty_like_entry();
        std::vector<Keystroke> keys;
        std::int64_t now = 0;
        for (char byte : c.bytes) decoder_feed(decoder, std::string_view(&byte, 1), now++, keys);
        decoder_expire(decoder, 100'000, keys);
        EXPECT_EQ(names(keys), notation(c.keys));
    }
}

// Without an entry the same bytes are what most terminals mean by them.
TEST(KeyDecoderEntryKeys, WithoutAnEntryTheBuiltInTablesRead) {
    constexpr Case built_in[] = {
        {"\033[D", "<left>"},
        {"\033[C", "<right>"},
        {"\033[A", "<up>"},
        {"\033[H", "<home>"},
    };
    check_table(built_in);
}

// What the answers say: the cursor's style from a valid status string, and
// that the device attributes have come.
TEST(KeyDecoder, TerminalReportsAreRecorded) {
    struct ReportCase {
        std::string_view bytes;
        std::optional<int> cursor_style;
        bool device_attributes;
        std::optional<std::string_view> cursor_colour = std::nullopt;
    };
    constexpr ReportCase cases[] = {
        {"\033P1$r2 q\033\\", 2, false},
        {"\033P1$r0 q\033\\\033[?62;22c", 0, true},
        {"\033P1$r6 q\033\\", 6, false},
        {"\033P1$r7 q\033\\", std::nullopt, false},   // no such style
        {"\033P1$r12 q\033\\", std::nullopt, false},  // nor this
        {"\033P1$r0m\033\\", std::nullopt, false},    // another setting's answer
        {"\033P0$r2 q\033\\", std::nullopt, false},   // marked not valid
        {"\033P0$r\033\\\033[?1;2c", std::nullopt, true},
        {"\033[>1;95;0c", std::nullopt, false},  // secondary attributes end no wait
        {"\033[?6c", std::nullopt, true},
        {"\033P2 q", std::nullopt, false},  // Alt-Shift-P and keys
        {"\033]12;rgb:cccc/cccc/cccc\a\033P1$r4 q\033\\\033[?6c", 4, true, "rgb:cccc/cccc/cccc"},
        {"\033]12;#c0c0c0\033\\", std::nullopt, false, "#c0c0c0"},
        {"\033]12;\a", std::nullopt, false},  // no colour
        // Nothing that could act when it goes back to the terminal.
        {"\033]12;rgb:cc\001cc\a", std::nullopt, false},
        {"\033]12;red;blue\a", std::nullopt, false},
        {"\033]12;rgb:cccc/cccc/cccc/cccc/cccc/cccc/cccc/cccc\a", std::nullopt, false},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(shown(c.bytes));
        KeyDecoder decoder;
        std::vector<Keystroke> keys;
        decoder_feed(decoder, c.bytes, 0, keys);
        decoder_expire(decoder, 100'000, keys);
        EXPECT_EQ(decoder.reports.cursor_style, c.cursor_style);
        EXPECT_EQ(decoder.reports.device_attributes, c.device_attributes);
        EXPECT_EQ(decoder.reports.cursor_colour, c.cursor_colour);
    }
}

// ---------------------------------------------------------------------------
// Timing, on a clock the test moves.

struct KeyDecoderTiming : ::testing::Test {
    KeyDecoder decoder;
    std::vector<Keystroke> keys;

    void feed(std::string_view bytes, std::int64_t at) { decoder_feed(decoder, bytes, at, keys); }
    void expire(std::int64_t at) { decoder_expire(decoder, at, keys); }
    std::string got() const { return names(keys); }
};

TEST_F(KeyDecoderTiming, NothingPendingHasNoDeadline) {
    EXPECT_EQ(decoder_deadline(decoder), std::nullopt);
    feed("abc", 0);
    EXPECT_EQ(decoder_deadline(decoder), std::nullopt);
    expire(1'000'000);
    EXPECT_EQ(got(), "abc");
}

TEST_F(KeyDecoderTiming, LoneEscBecomesEscAfterItsWait) {
    feed("\033", 1000);
    EXPECT_EQ(got(), "");
    EXPECT_EQ(decoder_deadline(decoder), 1000 + lone_esc_timeout_ms);
    expire(1039);
    EXPECT_EQ(got(), "");
    expire(1040);
    EXPECT_EQ(got(), "<esc>");
    EXPECT_EQ(decoder_deadline(decoder), std::nullopt);
    expire(5000);
    EXPECT_EQ(got(), "<esc>");  // only once
}

TEST_F(KeyDecoderTiming, AltShiftPWaitsOnlyAsLongAsALoneEsc) {
    feed("\033P", 1000);
    EXPECT_EQ(got(), "");
    EXPECT_EQ(decoder_deadline(decoder), 1000 + lone_esc_timeout_ms);
    expire(1039);
    EXPECT_EQ(got(), "");
    expire(1040);
    EXPECT_EQ(got(), "<a-x>");
    EXPECT_EQ(decoder_deadline(decoder), std::nullopt);
}

TEST_F(KeyDecoderTiming, AStatusStringSplitOverReadsIsTakenWhole) {
    feed("\033P", 0);
    feed("1$r", 30);
    EXPECT_EQ(decoder_deadline(decoder), sequence_timeout_ms);  // from its first byte
    feed("6 q\033", 500);
    feed("\\x", 900);
    EXPECT_EQ(got(), "x");
    EXPECT_EQ(decoder.reports.cursor_style, 6);
}

TEST_F(KeyDecoderTiming, AStatusStringThatNeverEndsIsKeptShortAndDropped) {
    feed("\033P1$r", 0);
    for (int i = 0; i < 100; ++i) feed("2222222222", 1 + i);
    EXPECT_LE(decoder.pending.size(), 32u);
    feed(" q\033\\", 200);
    EXPECT_EQ(got(), "");
    EXPECT_EQ(decoder.reports.cursor_style, std::nullopt);
    feed("\033P1$r", 300);
    expire(300 + sequence_timeout_ms);
    EXPECT_EQ(got(), "");
    feed("a", 2000);
    EXPECT_EQ(got(), "a");
}

// An answer too long for anything the console asks is dropped whole, even
// where its last read alone would read as a good answer.
TEST_F(KeyDecoderTiming, AnAnswerTooLongIsDroppedWhateverItsLastReadHolds) {
    struct Case {
        std::string first_read;
        std::string_view last_read;
    };
    const Case cases[] = {
        {"\033P1$r" + std::string(40, '2'), "2 q\033\\"},
        {"\033]12;" + std::string(40, 'c'), "cc\a"},
        {"\033]12;" + std::string(40, 'c'), "cc\033\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.first_read));
        decoder = KeyDecoder{};
        keys.clear();
        feed(c.first_read, 0);
        feed(c.last_read, 10);
        feed("x", 20);
        EXPECT_EQ(got(), "x");
        EXPECT_EQ(decoder.reports.cursor_style, std::nullopt);
        EXPECT_EQ(decoder.reports.cursor_colour, std::nullopt);
    }
}

// An answer kept short while it waits still ends at the ESC of its ST when
// that ESC came last in a read, as it does read whole.
TEST_F(KeyDecoderTiming, ALongAnswerCutAtTheEscOfItsEndStillEnds) {
    feed("\033]12;" + std::string(40, 'c') + "\033", 0);
    feed("\\x\033[A", 10);
    EXPECT_EQ(got(), "x<up>");
    EXPECT_EQ(decoder.pending, "");
}

// An answer cut short at an ESC of its text leaves that ESC waiting afresh,
// its wait counted from the bytes that cut it, never already past.
TEST_F(KeyDecoderTiming, WhatAnAnswerCutShortLeavesWaitsFromNow) {
    feed("\033]12;rgb\033", 0);
    feed("]", 500);
    EXPECT_EQ(decoder_deadline(decoder), 500 + lone_esc_timeout_ms);
    expire(500 + lone_esc_timeout_ms);
    EXPECT_EQ(got(), "<other>");
}

TEST_F(KeyDecoderTiming, EscFollowedInTimeStartsASequence) {
    feed("\033", 0);
    expire(39);
    feed("[A", 39);
    EXPECT_EQ(got(), "<up>");
    EXPECT_EQ(decoder_deadline(decoder), std::nullopt);
}

TEST_F(KeyDecoderTiming, EscThatWaitedOutItsTimeIsEscEvenIfNotAskedInTime) {
    // No expire call at 40 ms: the bytes that come later must not join it.
    feed("\033", 0);
    feed("[A", 41);
    EXPECT_EQ(got(), "<esc>[A");
}

TEST_F(KeyDecoderTiming, EscEscGivesOneEscAndTheSecondWaits) {
    feed("\033\033", 0);
    EXPECT_EQ(got(), "<esc>");
    EXPECT_EQ(decoder_deadline(decoder), lone_esc_timeout_ms);
    feed("\033", 20);  // a third one arrives later: the second is Esc now
    EXPECT_EQ(got(), "<esc><esc>");
    EXPECT_EQ(decoder_deadline(decoder), 20 + lone_esc_timeout_ms);
    expire(60);
    EXPECT_EQ(got(), "<esc><esc><esc>");
}

TEST_F(KeyDecoderTiming, BegunSequenceWaitsLonger) {
    feed("\033[1;", 0);
    EXPECT_EQ(decoder_deadline(decoder), sequence_timeout_ms);
    expire(500);
    feed("5", 600);  // the wait still counts from the first byte
    EXPECT_EQ(decoder_deadline(decoder), sequence_timeout_ms);
    expire(999);
    feed("D", 999);
    EXPECT_EQ(got(), "<c-left>");
}

TEST_F(KeyDecoderTiming, UnfinishedSequenceIsDroppedAtItsDeadline) {
    feed("\033O", 0);
    expire(lone_esc_timeout_ms);
    EXPECT_EQ(decoder_deadline(decoder), sequence_timeout_ms);
    expire(sequence_timeout_ms - 1);
    EXPECT_EQ(got(), "");
    expire(sequence_timeout_ms);
    EXPECT_EQ(got(), "");
    EXPECT_EQ(decoder_deadline(decoder), std::nullopt);
    feed("P", 1200);  // no longer part of anything
    EXPECT_EQ(got(), "P");
}

TEST_F(KeyDecoderTiming, PartialUtf8WaitsLikeASequence) {
    feed("\xE2", 0);
    EXPECT_EQ(decoder_deadline(decoder), sequence_timeout_ms);
    feed("\x98", 300);
    feed("\xBA", 600);
    EXPECT_EQ(got(), notation("<☺>"));  // ☺ is code 1 typed as its glyph
    feed("\xC3", 700);
    expire(1700);
    feed("\xA9", 1701);                 // too late: a stray continuation byte
    EXPECT_EQ(got(), notation("<☺>"));  // ☺ is code 1 typed as its glyph
}

TEST_F(KeyDecoderTiming, RestAfterAKeyWaitsFromItsOwnArrival) {
    feed("\033[1", 0);
    feed("~\033", 900);  // Home, then a new lone Esc
    EXPECT_EQ(got(), "<home>");
    EXPECT_EQ(decoder_deadline(decoder), 900 + lone_esc_timeout_ms);
}

TEST_F(KeyDecoderTiming, EndlessSequenceDoesNotGrowWithoutBound) {
    feed("\033[", 0);
    for (int i = 0; i < 1000; ++i) feed(std::string(100, '1'), 1);
    EXPECT_LT(decoder.pending.size(), 64u);
    feed(";5D", 2);
    EXPECT_EQ(got(), "<other>");
    EXPECT_TRUE(decoder.pending.empty());
}

// The decoder's fuzz target showed this: a sequence cut short while it waits
// (here one in its intermediates) may be kept in fewer bytes than the same
// bytes fed at once, but it waits as long and ends the same way.
TEST_F(KeyDecoderTiming, SequenceCutShortWhileWaitingEndsAsItWouldWhole) {
    const std::string first = "\033[2" + std::string(46, '*');
    const std::string second(30, '*');
    KeyDecoder whole;
    std::vector<Keystroke> whole_keys;
    decoder_feed(whole, first + second + "~x", 0, whole_keys);

    feed(first, 0);
    feed(second, 0);
    EXPECT_LE(decoder.pending.size(), 32u);
    EXPECT_EQ(decoder_deadline(decoder), sequence_timeout_ms);
    feed("~x", 0);
    EXPECT_EQ(got(), "<other>x");
    EXPECT_EQ(names(whole_keys), "<other>x");
    EXPECT_EQ(decoder_deadline(decoder), std::nullopt);
}

// ---------------------------------------------------------------------------
// Random input: no crash, no dependence on how the bytes are split, and a
// well-formed sequence never comes out as typed characters.

std::string random_bytes(std::mt19937& random, std::size_t length) {
    static constexpr std::string_view alphabet =
        "\033\033\033[[OO0123456789;;:~~$^@?<ABCDFHPQRSZadu \r\x7f";
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) {
        int pick = static_cast<int>(random() % 8);
        if (pick == 0) {
            bytes += static_cast<char>(random() % 256);
        } else {
            bytes += alphabet[random() % alphabet.size()];
        }
    }
    return bytes;
}

TEST(KeyDecoderRandom, SplittingNeverChangesTheKeys) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = random_bytes(random, random() % 40);
        std::vector<Keystroke> whole = decode(bytes);

        KeyDecoder decoder;
        std::vector<Keystroke> pieces;
        std::int64_t now = 0;
        for (std::size_t at = 0; at < bytes.size();) {
            std::size_t length = 1 + random() % 6;
            decoder_feed(decoder, std::string_view(bytes).substr(at, length), now, pieces);
            at += length;
            now += 1;
        }
        decoder_expire(decoder, 100'000, pieces);
        SCOPED_TRACE(shown(bytes));
        ASSERT_EQ(names(pieces), names(whole));
    }
}

TEST(KeyDecoderRandom, WellFormedSequenceGivesOneSpecialKey) {
    std::mt19937 random(7);
    static constexpr std::string_view parameter_bytes = "0123456789;;;:?";
    for (int round = 0; round < 3000; ++round) {
        std::string parameters;
        for (std::size_t n = random() % 8; n > 0; --n) {
            parameters += parameter_bytes[random() % parameter_bytes.size()];
        }
        char final = static_cast<char>(0x40 + random() % 0x3F);
        // Excluded: forms that stand for a character key (CSI u and
        // modifyOtherKeys' CSI 27;m;code ~), "[", the Linux console's
        // prefix, and device attributes (CSI ? ... c), the terminal's
        // answer and no key.
        if (final == 'u' || final == '[' ||
            (final == '~' && parameters.find("27") != std::string::npos) ||
            (final == 'c' && parameters.starts_with('?'))) {
            continue;
        }
        std::string bytes = "x\033[" + parameters + final + "y";
        SCOPED_TRACE(shown(bytes));
        std::vector<Keystroke> keys = decode(bytes);
        ASSERT_EQ(keys.size(), 3u) << names(keys);
        EXPECT_EQ(keys[0], character_key('x'));
        EXPECT_FALSE(is_character(keys[1])) << names(keys);
        EXPECT_EQ(keys[2], character_key('y'));
    }
}

}  // namespace
}  // namespace kestrune
