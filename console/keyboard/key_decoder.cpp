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
// What a complete sequence means comes first from the terminal's own entry
// (KeyDecoder::entry_keys, the keys its terminfo entry names), then from the
// tables of key_sequences.h; one that is in neither gives SpecialKey::other
// and is never typed in as characters.
//
// The terminal's answers to the console's questions come in among the keys
// and give no key (TerminalReports):
//   CSI ? ... c, CSI > ... c   device attributes (primary, secondary)
//   ESC P 1 $ r ... ESC \      a status string (DECRQSS), here the cursor's
//                              style "Ps SP q"; ESC P 0 $ r: not known
//   ESC ] 12 ; ... BEL or ST   the cursor's colour
// ESC P and ESC ] are also what Alt-Shift-P and Alt-] send: they are taken as
// an answer only when the rest of its lead follows ("1$r", "12;"), which no
// typing sends; alone they wait as a lone Esc does and are then those keys.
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

#include "console/keyboard/detail/key_sequences.h"
#include "console/text/glyphs.h"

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
// An answer longer than this says nothing the console asked for (the
// longest, a cursor colour of rgb:ffff/ffff/ffff, takes 24 bytes): its text
// is not kept while the rest of it is awaited, so that what waits stays as
// short as a sequence.
constexpr std::size_t longest_answer = longest_sequence;

bool is_device_attributes(std::string_view body) {
    return body.size() >= 2 && (body[0] == '?' || body[0] == '>') && body.back() == 'c';
}

// A cursor style "Ps SP q" of a valid status string: Ps from 0 to 6.
void take_cursor_style(std::string_view text, TerminalReports& reports) {
    if (text.size() != 3 || !text.ends_with(" q") || text[0] < '0' || text[0] > '6') return;
    reports.cursor_style = text[0] - '0';
}

void take_nothing(std::string_view, TerminalReports&) {}

// A colour as X names it (rgb:cccc/cccc/cccc, #c0c0c0, a name): it goes back
// to the terminal at the end, so nothing else is kept.
void take_cursor_colour(std::string_view text, TerminalReports& reports) {
    if (text.empty() || text.size() > 40) return;
    for (char c : text) {
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                             (c >= 'A' && c <= 'Z') || c == ':' || c == '/' || c == '#' || c == '.';
        if (!allowed) return;
    }
    reports.cursor_colour = std::string(text);
}

// The answers, by the bytes they begin with. A status string ends at ST
// (ESC \), an OSC string at ST or BEL.
struct AnswerForm {
    std::string_view lead;
    bool ends_at_bel;
    void (*take)(std::string_view text, TerminalReports& reports);
};

constexpr AnswerForm answer_forms[] = {
    {"\x1bP1$r", false, take_cursor_style},  // DECRQSS: valid
    {"\x1bP0$r", false, take_nothing},       // DECRQSS: not known
    {"\x1b]12;", true, take_cursor_colour},  // the cursor's colour
};

// What ESC and the byte after it are when no answer follows: ESC P is
// Alt-Shift-P, ESC ] Alt with "]", which is no key of the PC keyboard.
Keystroke key_before_answer(char second) {
    return special_key(second == 'P' ? SpecialKey::alt_key : SpecialKey::other);
}

// Whether the bytes are ESC P or ESC ] and no more than the beginning of an
// answer's lead: they are keys unless the rest of the lead comes.
bool is_answer_lead_prefix(std::string_view bytes) {
    if (bytes.size() < 2) return false;
    for (const AnswerForm& form : answer_forms) {
        if (bytes.size() < form.lead.size() && form.lead.starts_with(bytes)) return true;
    }
    return false;
}

// ESC P or ESC ] at i: an answer, or keys.
Next decode_answer(std::string_view bytes, std::size_t i, std::vector<Keystroke>& out,
                   TerminalReports& reports) {
    const std::string_view from_here = bytes.substr(i);
    const AnswerForm* form = nullptr;
    for (const AnswerForm& f : answer_forms) {
        if (from_here.starts_with(f.lead)) form = &f;
    }
    if (form == nullptr) {
        if (is_answer_lead_prefix(from_here)) return std::nullopt;
        out.push_back(key_before_answer(bytes[i + 1]));
        return i + 2;
    }
    // The text runs to its terminator. Another ESC cuts it short: what came
    // before is dropped and decoding goes on at that ESC.
    const std::size_t text_start = i + form->lead.size();
    std::size_t end = text_start;
    while (end < bytes.size() && bytes[end] != esc && !(form->ends_at_bel && bytes[end] == '\a')) {
        ++end;
    }
    if (end == bytes.size()) return std::nullopt;
    const std::string_view text = bytes.substr(text_start, end - text_start);
    if (bytes[end] == '\a') {
        form->take(text, reports);
        return end + 1;
    }
    if (end + 1 == bytes.size()) return std::nullopt;
    if (bytes[end + 1] != '\\') return end;
    form->take(text, reports);
    return end + 2;
}

// What the decoder knows besides the bytes: the terminal's own keys, and
// where its answers go.
struct Context {
    const std::vector<EntryKey>& entry_keys;
    TerminalReports& reports;
};

// The key of a complete CSI or SS3 sequence (ESC included): the terminal's
// own where its entry names the sequence, else the built-in tables'.
Keystroke sequence_key(std::string_view sequence, const Context& context) {
    for (const EntryKey& entry : context.entry_keys) {
        if (entry.bytes == sequence) return entry.key;
    }
    if (sequence.size() > longest_sequence) return special_key(SpecialKey::other);
    const std::string_view body = sequence.substr(2);
    return sequence[1] == '[' ? interpret_csi(body) : interpret_ss3(body);
}

Next decode_escape(std::string_view bytes, std::size_t i, std::vector<Keystroke>& out,
                   const Context& context) {
    TerminalReports& reports = context.reports;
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
            const std::string_view body = bytes.substr(i + 2, csi.end - i - 2);
            if (is_device_attributes(body)) {
                if (body[0] == '?') reports.device_attributes = true;
            } else {
                out.push_back(sequence_key(bytes.substr(i, csi.end - i), context));
            }
        }
        return csi.end;
    }
    if (next == 'P' || next == ']') return decode_answer(bytes, i, out, reports);
    if (next == 'O') {
        Scanned ss3 = scan_ss3(bytes, i + 2);
        if (ss3.scan == Scan::incomplete) return std::nullopt;
        if (ss3.scan == Scan::complete) {
            out.push_back(sequence_key(bytes.substr(i, ss3.end - i), context));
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
    // ESC Tab: the Linux console's Shift-Tab (its terminfo entry's kcbt;
    // Alt-Tab there sends the same), where other terminals send CSI Z.
    if (next == '\t') {
        out.push_back(special_key(SpecialKey::shift_tab));
        return i + 2;
    }
    // ESC and one character: Alt with that key. Alt with a control key
    // (Alt-Enter, Alt-Backspace) is other, like Alt with punctuation.
    out.push_back(
        special_key(is_alt_key_character(next) ? SpecialKey::alt_key : SpecialKey::other));
    return i + 2;
}

Next decode_unit(std::string_view bytes, std::size_t i, std::vector<Keystroke>& out,
                 const Context& context) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == esc) return decode_escape(bytes, i, out, context);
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
// this size it can only end as other, so it is kept as ESC [ < (a private
// marker, which gives other; ESC [ ? or ESC [ > where it began so, which may
// still end as device attributes), and an intermediate if it had reached
// them. An answer that long is kept as its lead and a byte that no answer's
// text may hold (and an ESC it ended on): it still ends at its terminator,
// and is dropped whatever its last bytes say.
void shorten_pending(std::string& pending) {
    for (const AnswerForm& form : answer_forms) {
        if (pending.starts_with(form.lead)) {
            // An ESC at the end may begin the ST that ends the answer.
            if (pending.size() > longest_answer) {
                const bool at_esc = pending.back() == esc;
                pending.resize(form.lead.size());
                pending += '<';
                if (at_esc) pending += esc;
            }
            return;
        }
    }
    if (pending.size() <= longest_sequence) return;
    bool in_intermediates = is_intermediate(pending.back());
    // A device attributes answer keeps its own marker, so that it still
    // ends as an answer; anything else becomes one that no answer has.
    const bool answer = pending[2] == '?' || pending[2] == '>';
    pending = pending.substr(0, answer ? 3 : 2) + (answer ? "" : "<");
    if (in_intermediates) pending += ' ';
}

// Decodes the pending bytes followed by these, keeping what cannot be
// decoded yet.
void decode_bytes(KeyDecoder& decoder, std::string_view bytes, std::int64_t now_ms,
                  std::vector<Keystroke>& out) {
    std::size_t carried = decoder.pending.size();
    std::string buffer = std::move(decoder.pending);
    buffer.append(bytes);
    const Context context{decoder.entry_keys, decoder.reports};
    std::size_t i = 0;
    while (i < buffer.size()) {
        Next next = decode_unit(buffer, i, out, context);
        if (!next) break;
        i = *next;
    }
    decoder.pending = buffer.substr(i);
    // What waits now began with these bytes, or with bytes kept from before
    // whose first unit is now decoded (an answer cut short at an ESC of its
    // text): its wait counts from now.
    if (!decoder.pending.empty() && (i > 0 || carried == 0)) decoder.pending_since = now_ms;
    shorten_pending(decoder.pending);
}

// A key typed alone waits as briefly as a lone Esc: ESC itself, ESC P
// (Alt-Shift-P) and ESC ] (Alt-]), unless an answer follows them.
bool waits_as_lone_key(const std::string& pending) {
    return pending == "\x1b" || pending == "\x1bP" || pending == "\x1b]";
}

}  // namespace

void decoder_feed(KeyDecoder& decoder, std::string_view bytes, std::int64_t now_ms,
                  std::vector<Keystroke>& out) {
    // What waited too long acts first, as if its deadline had been met.
    decoder_expire(decoder, now_ms, out);
    if (bytes.empty()) return;
    decode_bytes(decoder, bytes, now_ms, out);
}

void decoder_expire(KeyDecoder& decoder, std::int64_t now_ms, std::vector<Keystroke>& out) {
    std::optional<std::int64_t> deadline = decoder_deadline(decoder);
    if (!deadline || now_ms < *deadline) return;
    std::string pending = std::move(decoder.pending);
    decoder.pending.clear();
    if (pending.size() == 1 && pending[0] == esc) {
        out.push_back(character_key(27));
    } else if (is_answer_lead_prefix(pending)) {
        // No answer came: Alt-Shift-P or Alt-], and the keys typed after it.
        out.push_back(key_before_answer(pending[1]));
        decode_bytes(decoder, std::string_view(pending).substr(2), now_ms, out);
    }
}

std::optional<std::int64_t> decoder_deadline(const KeyDecoder& decoder) {
    if (decoder.pending.empty()) return std::nullopt;
    return decoder.pending_since +
           (waits_as_lone_key(decoder.pending) ? lone_esc_timeout_ms : sequence_timeout_ms);
}

}  // namespace kestrune
