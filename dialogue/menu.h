// The menu loop: choose scramble, unscramble or exit.
#pragma once

#include <string_view>

#include "dialogue/program.h"

namespace kestrune {

inline constexpr const char* menu_line = "SCRAMBLE (1) or UNSCRAMBLE (2) or Exit (3) ";

[[noreturn]] void run_menu(Program& program);

// The dialogues the menu hands its choices to.
void scramble_dialogue(Program& program);
void unscramble_dialogue(Program& program);
// Seconds the plain text stays in view: the message's length \ 10, plus 1.
int reading_pause(std::string_view scrambled_message);

}  // namespace kestrune
