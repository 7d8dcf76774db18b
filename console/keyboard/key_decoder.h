// Turns the bytes a terminal sends into keystrokes. A pure state machine: it
// owns no file descriptor and no clock; it is fed bytes with the time they
// arrived and asked again when its deadline passes, so a lone Esc can be told
// from the start of a sequence by a short timeout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard/keys.h"

namespace kestrune {

// How long a lone Esc waits for the rest of a sequence, and how long a
// sequence already begun (ESC [ or ESC O) may take to arrive in full.
inline constexpr std::int64_t lone_esc_timeout_ms = 40;
inline constexpr std::int64_t sequence_timeout_ms = 1000;

// What the terminal has said of itself, in answer to the questions the
// console asks at start (console/terminal/detail/terminal_modes.h). The answers
// arrive among the keys but are no keys: they give no keystroke, so they
// never end a pause or reach line entry, however late they come.
struct TerminalReports {
    // The cursor's style as DECSCUSR numbers it (0 to 6), from the answer to
    // DECRQSS: ESC P 1 $ r Ps SP q ESC \.
    std::optional<int> cursor_style;
    // The cursor's colour as the terminal names it (rgb:cccc/cccc/cccc), from
    // the answer to OSC 12 ; ?: ESC ] 12 ; colour BEL (or ST).
    std::optional<std::string> cursor_colour;
    // A primary device attributes answer (CSI ? ... c) has come: the
    // terminal has answered everything asked before it.
    bool device_attributes = false;
};

// A key as the terminal's own terminfo entry spells it, in the mode the
// console puts the terminal in. Where terminals disagree on what a sequence
// means, the entry says what it is on this one: PuTTY sends Ctrl-Left as
// CSI D, which the Linux console sends for Left.
struct EntryKey {
    std::string bytes;  // a whole CSI (ESC [) or SS3 (ESC O) sequence
    Keystroke key;
};

struct KeyDecoder {
    std::string pending;             // bytes of an unfinished sequence or UTF-8 character
    std::int64_t pending_since = 0;  // when the first pending byte arrived (ms)
    TerminalReports reports;
    // The terminal's own keys, set once at start: a complete sequence that
    // is one of them is that key; the built-in tables read the rest.
    std::vector<EntryKey> entry_keys;
};

// Decodes bytes that arrived at now_ms, appending complete keys to out.
// A complete sequence among decoder.entry_keys gives that key; unknown
// complete sequences are swallowed whole (or give SpecialKey::other).
// Backspace arrives as 127 or 8 and gives code 8; UTF-8 characters give their
// code page 437 code, or nothing when it has none. A glyph of a code below 32
// gives that code marked as a glyph (Keystroke::glyph), so that it is typed
// in and never taken for the control key of its code; the glyph of 127 is
// the character 127. Answers of the terminal (TerminalReports) are taken
// into decoder.reports and give no key.
void decoder_feed(KeyDecoder& decoder, std::string_view bytes, std::int64_t now_ms,
                  std::vector<Keystroke>& out);
// Lets an expired deadline act: a lone Esc becomes the Esc key, ESC P or
// ESC ] (and what came after it) Alt-Shift-P or Alt-] and those keys; an
// unfinished sequence past its time is dropped.
void decoder_expire(KeyDecoder& decoder, std::int64_t now_ms, std::vector<Keystroke>& out);
// When decoder_expire must next be called, if anything is pending.
std::optional<std::int64_t> decoder_deadline(const KeyDecoder& decoder);

}  // namespace kestrune
