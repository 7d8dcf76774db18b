// Menu choice 2: a scrambled message from a message file or the keyboard,
// its plain text shown at row 7, column 2 for a reading pause that grows with
// the message's length, then back to the menu.
#pragma once

#include <string_view>

#include "dialogue/program.h"

namespace kestrune {

void unscramble_dialogue(Program& program);
// Seconds the plain text stays in view: the message's length \ 10, plus 1.
int reading_pause(std::string_view scrambled_message);

}  // namespace kestrune
