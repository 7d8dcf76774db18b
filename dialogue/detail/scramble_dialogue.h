// Menu choice 1 (and every choice but 2 and 3): a sentence in, its scrambled
// text shown character by character (and printed when asked for), then saved
// to a message file or, on a no, the end of the program.
#pragma once

#include "dialogue/program.h"

namespace kestrune {

void scramble_dialogue(Program& program);

}  // namespace kestrune
