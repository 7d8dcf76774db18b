// The title screen and the password gate.
#pragma once

#include "dialogue/program.h"

namespace kestrune {

inline constexpr const char* program_title = "THE KESTRUNE-VERSION 7.4";
// The owner's notice on the second line of the title screen.
inline constexpr const char* title_notice = "(C) KESTRUNE WORKS";

void show_title_screen(Program& program);
// Holds the user until the access word is typed, in capitals or in small letters.
void password_gate(Program& program);

}  // namespace kestrune
