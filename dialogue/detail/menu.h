// The menu loop: choose scramble, unscramble or exit.
#pragma once

#include "dialogue/program.h"

namespace kestrune {

inline constexpr const char* menu_line = "SCRAMBLE (1) or UNSCRAMBLE (2) or Exit (3) ";

[[noreturn]] void run_menu(Program& program);

}  // namespace kestrune
