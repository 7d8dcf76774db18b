// The terminal's modes that the console sets for the run besides the
// screen's own set-up (console/screen/renderer.h), and gives back at every
// ending, the crash hand-back and a stop from outside included:
//
//   keypad transmit  smkx from the terminal's terminfo entry at start, rmkx
//                    at the end. The entry's key strings are what the
//                    terminal sends in this mode, and some terminals (st)
//                    send editing keys outside it as sequences that mean
//                    something else elsewhere.
//   cursor colour    OSC 12 ; rgb:aa/aa/aa BEL: the cursor in the light grey
//                    of the text, which shows on the black cells, where the
//                    terminal's own cursor colour may be dark (rxvt-unicode's
//                    black on white). The colour at start is asked with
//                    OSC 12 ; ? BEL and given back as the terminal named it
//                    (st takes no OSC 112); where it does not say, OSC 112
//                    BEL gives the terminal's own colour back.
//   cursor shape     the shape the cursor had at start, asked with DECRQSS
//                    (ESC P $ q SP q ESC \, answered ESC P 1 $ r Ps SP q
//                    ESC \) and given back as CSI Ps SP q. Where the
//                    terminal does not say, CSI 0 SP q: the shape the user's
//                    terminal is set to; on rxvt-unicode, where that is a
//                    blinking block, its default steady block CSI 2 SP q; on
//                    the Linux console CSI ? 0 c.
//
// The questions are followed by a primary device attributes request
// (CSI c), which every terminal answers, and answers in order, so the wait
// for the answers ends as soon as that answer comes (TerminalReports in
// console/keyboard/key_decoder.h).
//
// Not sent to the Linux console, which would show an OSC or DCS string as
// text, nor inside GNU screen, which hands a DCS string's text to the
// terminal outside as it stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/keyboard/key_decoder.h"

namespace kestrune {

// What terminfo gives for the keypad: smkx and rmkx, empty where the entry
// has none or the terminal is not known.
struct KeypadStrings {
    std::string transmit;
    std::string local;
};

struct TerminalModes {
    KeypadStrings keypad;
    bool cursor_colour = false;  // OSC 12 and OSC 112
    bool ask = false;            // the cursor's colour and shape asked, then the device attributes
    bool linux_console = false;
    std::string shape_back;  // the shape given back where the terminal does not say
};

// The terminal the console runs on, as its environment names it.
struct TerminalNames {
    std::string_view term;            // TERM; empty when it is not set
    bool gnu_screen_session = false;  // STY set: GNU screen is on the way
    bool tmux_session = false;        // TMUX set
};

TerminalModes terminal_modes(const TerminalNames& names, KeypadStrings keypad);

// The modes set at start and again on a return from the background.
std::string modes_start_sequence(const TerminalModes& modes);
// The questions about the cursor's colour and shape and the device
// attributes request after them; empty where the terminal is not asked.
std::string terminal_questions(const TerminalModes& modes);
// The modes given back: the cursor's shape and colour as the terminal
// reported them at start (or its own setting where it did not), and the
// keypad.
std::string modes_hand_back_sequence(const TerminalModes& modes, const TerminalReports& reported);

// How long the start waits for the terminal's answers, at most. A terminal
// that answers ends the wait at once; answers that come later still give no
// keys, and the shape they report is still given back.
inline constexpr std::int64_t terminal_answer_wait_us = 100'000;

}  // namespace kestrune
