// The real console: the terminal in raw mode, its keys decoded, the screen
// model drawn on it by the renderer, and every ending handing it back as it
// was. When standard input is not a terminal, its bytes are the keystrokes;
// the screen still goes to the terminal (/dev/tty) when there is one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/runtime/console_record.h"

namespace kestrune {

// Sets up the console for the run: raw mode, signal handling, the screen.
// Only one exists in a process.
std::unique_ptr<ConsoleBackend> open_terminal();

// Why the terminal cannot be driven, as one line for standard error (without
// the program's name), or nullopt when it can, or when there is no terminal
// to draw on (a run whose screen goes nowhere). Asked before open_terminal,
// which then touches the terminal.
std::optional<std::string> terminal_refusal();

}  // namespace kestrune
