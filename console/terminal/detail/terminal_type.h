// What the terminal that TERM names can do, from its terminfo entry: whether
// it can show the 80x25 screen at all, and how the renderer may shift a
// row's cells on it. The screen places every run of cells with a cursor
// move and sends its own ANSI sequences (console/screen/sequences.h), so a
// terminal that cannot address its cursor, prints on paper, or reads other
// sequences for the cursor's moves and erases would show them as garbage.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/screen/sequences.h"
#include "console/terminal/detail/terminal_modes.h"

namespace kestrune {

// What the terminal lacks, as the one line that refuses it (without the
// program's name), or nullopt when it can be driven. `term` is TERM's value,
// nullptr when it is not set. A name that terminfo does not know is driven
// with the built-in sequences, as before; a generic entry (gn) is refused,
// as it says nothing of the terminal.
std::optional<std::string> terminal_type_fault(const char* term);

// What the renderer takes of the terminal.
struct TerminalTraits {
    // The shifts the terminal takes, before its width is known.
    CharacterShifts shifts;
    // false: erases give the terminal's default colours.
    bool erase_paints_background = true;
};

// Everything the terminal back end takes of the terminal at start, from one
// reading of its terminfo entry: the renderer's traits, the keypad strings
// and the keys as the entry spells them (each as the function below that
// gives it alone says).
struct TerminalEntry {
    TerminalTraits traits;
    KeypadStrings keypad;
    std::vector<EntryKey> entry_keys;
};
TerminalEntry terminal_entry(const char* term, const char* sty, const char* tmux);

// `term`, `sty` and `tmux` are the values of TERM, STY and TMUX, nullptr
// where one is not set. The shifts come from the terminfo entry (ich, ich1,
// dch, dch1; inserts in the insert mode, smir and rmir, where it has neither
// ich nor ich1), or from the name where terminfo does not know it; inside tmux
// an insert is recorded as tmux 3.3a shows it; with GNU screen anywhere on
// the way (STY set, whatever TERM says) erases give the default colours.
TerminalTraits terminal_traits(const char* term, const char* sty, const char* tmux);

// The terminal's keypad-transmit strings from its terminfo entry (smkx,
// rmkx); empty where the entry has none or terminfo does not know the name.
KeypadStrings terminfo_keypad_strings(const char* term);

// The keys of line entry as the terminal's terminfo entry spells them, for
// the key decoder to read before its built-in tables (KeyDecoder::entry_keys):
// the cursor keys, Home, End, Insert, Delete, the page keys, Shift-Tab, F1 to
// F12 and their Ctrl forms the entry lists (kLFT5, kRIT5, kHOM5, ...). The
// strings are what the terminal sends in keypad-transmit mode, the mode the
// console puts it in with smkx. Only CSI and SS3 sequences are taken, which
// is all the decoder looks up; where two capabilities give the same bytes
// the first of them in that order counts. Empty where terminfo does not
// know the name.
std::vector<EntryKey> terminfo_entry_keys(const char* term);

}  // namespace kestrune
