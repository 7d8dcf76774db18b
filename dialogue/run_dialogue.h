// The top of the program: the dialogue from the title screen to the end, and
// the one place where a fatal error, a break or a termination noticed deep
// inside it is caught and turned into the program's ending.
#pragma once

#include "dialogue/program.h"

namespace kestrune {

// Runs the dialogue, and ends through fatal_error when a fatal condition is
// raised, through end_on_break when line entry finds a break, or quietly
// (end_quietly) when a wait noticed a termination. Never returns.
[[noreturn]] void run_program(Program& program);
// Runs the title screen, the password gate and the menu loop; never returns.
[[noreturn]] void run_dialogue(Program& program);

}  // namespace kestrune
