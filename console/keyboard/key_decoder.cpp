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
// What a complete sequence means comes from the tables of key_sequences.h;
// one that is not in them gives SpecialKey::other and is never typed in as
// characters.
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

#include "console/keyboard/key_sequences.h"
#include "console/screen/glyphs.h"

namespace kestrune {
namespace {

constexpr char esc = 0x1B;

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
        out.push_back(character_key(27));
        return i + 1;
    }
    if (next == '[') {
        Scanned csi = scan_csi(bytes, i + 2);
        if (csi.scan == Scan::incomplete) return std::nullopt;
        if (csi.scan == Scan::complete) {
            out.push_back(csi.end - i > longest_sequence
                              ? special_key(SpecialKey::other)
                              : interpret_csi(bytes.substr(i + 2, csi.end - i - 2)));
        }
        return csi.end;
    }
    if (next == 'O') {
        Scanned ss3 = scan_ss3(bytes, i + 2);
        if (ss3.scan == Scan::incomplete) return std::nullopt;
        if (ss3.scan == Scan::complete) {
            out.push_back(ss3.end - i > longest_sequence
                              ? special_key(SpecialKey::other)
                              : interpret_ss3(bytes.substr(i + 2, ss3.end - i - 2)));
        } else if (ss3.end == i + 2) {
            out.push_back(special_key(SpecialKey::alt_key));  // Alt-Shift-O, then something else
        }
        return ss3.end;
    }
    if (static_cast<unsigned char>(next) >= 0x80) {
        // Alt with a non-ASCII character is no key of the PC keyboard.
        Scanned character = scan_utf8(bytes, i + 1);
        if (character.scan == Scan::incomplete) return std::nullopt;
        if (character.scan == Scan::broken) {
            out.push_back(character_key(27));
            return i + 1;
        }
        out.push_back(special_key(SpecialKey::other));
        return character.end;
    }
    // ESC and one character: Alt with that key. Alt with a control key
    // (Alt-Enter, Alt-Backspace) is other, like Alt with punctuation.
    out.push_back(
        special_key(is_alt_key_character(next) ? SpecialKey::alt_key : SpecialKey::other));
    return i + 2;
}

Next decode_unit(std::string_view bytes, std::size_t i, std::vector<Keystroke>& out) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == esc) return decode_escape(bytes, i, out);
    if (byte < 0x80) {
        if (byte == 0) {
            out.push_back(special_key(SpecialKey::ctrl_2));
        } else if (byte == 127) {
            out.push_back(character_key(8));  // Backspace, as most terminals send it
        } else {
            out.push_back(character_key(byte));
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
    if (decoder.pending.size() == 1 && decoder.pending[0] == esc) out.push_back(character_key(27));
    decoder.pending.clear();
}

std::optional<std::int64_t> decoder_deadline(const KeyDecoder& decoder) {
    if (decoder.pending.empty()) return std::nullopt;
    bool lone_esc = decoder.pending.size() == 1 && decoder.pending[0] == esc;
    return decoder.pending_since + (lone_esc ? lone_esc_timeout_ms : sequence_timeout_ms);
}

}  // namespace kestrune
