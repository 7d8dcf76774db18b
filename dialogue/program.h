// The program's parts, wired together once at start: the console, the
// settings, the printers, the message files, the key cursor and the
// dialogue's working values. One Program exists for the whole run; the
// dialogue's steps all work on it (dialogue/run_dialogue.h starts them).
#pragma once

#include "cipher/key_cursor.h"
#include "console/files/message_files.h"
#include "console/printer/printer.h"
#include "console/runtime/console_record.h"
#include "console/settings/settings.h"
#include "dialogue/dialogue_state.h"

namespace kestrune {

struct Program {
    Console console;
    Settings settings;
    Printers printers;
    MessageFiles files;
    KeyCursor key_cursor;
    DialogueState state;
};

// Connects the parts; the Program must stay where it is from then on.
void connect_program(Program& program, ConsoleBackend& backend, Settings settings);

// Empties the working values, returns the key cursor to the first value and
// closes every file and printer. Leaves the screen alone.
void reset_variables(Program& program);
// Closes everything, hands the console back and ends with status 0.
[[noreturn]] void end_program(Program& program);

}  // namespace kestrune
