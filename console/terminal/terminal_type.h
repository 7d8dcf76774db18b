// Whether the terminal that TERM names can show the 80x25 screen. The screen
// places every run of cells with a cursor move, so a terminal that cannot
// address its cursor, or prints on paper, would show the escape sequences as
// garbage. The sequences themselves stay the renderer's own: terminfo is
// asked only whether the terminal can address the cursor at all.
#pragma once

#include <optional>
#include <string>

#include "console/terminal/terminal_modes.h"

namespace kestrune {

// What the terminal lacks, as the one line that refuses it (without the
// program's name), or nullopt when it can be driven. `term` is TERM's value,
// nullptr when it is not set. A name that terminfo does not know is driven
// with the built-in sequences, as before.
std::optional<std::string> terminal_type_fault(const char* term);

// The terminal's keypad-transmit strings from its terminfo entry (smkx,
// rmkx); empty where the entry has none or terminfo does not know the name.
KeypadStrings terminfo_keypad_strings(const char* term);

}  // namespace kestrune
