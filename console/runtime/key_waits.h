// Keystrokes read one by one, shown nowhere: the access word's seven keys,
// and single keys for the keyboard device.
#pragma once

#include <string>

#include "console/keyboard/keys.h"
#include "console/runtime/console_record.h"

namespace kestrune {

// Exactly count keystrokes, shown nowhere: special keys give code 0. At the
// end of redirected input, or on a termination, throws EndRequest: the
// program ends quietly.
std::string read_keys(Console& console, int count);
// The next keystroke, waiting for it as needed (not shown, cursor hidden).
// At the end of redirected input: raises "Input past end of file"; on a
// termination: throws EndRequest.
Keystroke wait_key(Console& console);

}  // namespace kestrune
