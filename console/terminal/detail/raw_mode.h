// Raw mode: the terminal's settings changed so that keys arrive one by one,
// unechoed, and the screen prepared for drawing. Every change made is
// recorded with its undo; leaving raw mode runs the undo steps in reverse
// order. Every ending and every stop from outside leaves raw mode; a crash
// does the same from a copy prepared in advance (console/terminal/detail/crash_hand_back.h).
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "console/screen/renderer.h"

namespace kestrune {

// One change that raw mode makes to the terminal.
enum class TerminalChange {
    settings,      // the raw settings in force; undo: the saved settings back
    screen_setup,  // the set-up bytes (`RawMode::setup`); undo: the restore string
};

struct RawMode {
    int fd = -1;
    termios saved{};              // the settings before the run
    bool have_saved = false;      // false: fd's settings cannot be read, raw mode changes nothing
    TerminalChange made[2] = {};  // the changes in force, in the order they were made
    int made_count = 0;
    // What prepares the screen: autowrap off, cursor hidden, colours reset,
    // and the modes the terminal is set to for the run
    // (console/terminal/detail/terminal_modes.h).
    std::string setup = terminal_setup_sequence();
};

// Reads fd's settings as they are before the run; false when they cannot be
// read (fd is not a terminal).
bool save_terminal_settings(RawMode& mode, int fd);

// Raw mode from the saved settings: keys arrive one by one, unechoed, with
// Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q, Ctrl-V and Enter as plain bytes.
termios raw_settings(termios settings);

// Sets the terminal's settings without being stopped by SIGTTOU when the
// program is in the background.
void set_terminal_settings(int fd, const termios& settings, int when);

// Puts the raw settings in force (keeping keys typed ahead) and prepares the
// screen. Entering again, after a return from the background, makes both
// changes again.
void enter_raw_mode(RawMode& mode);

// Undoes the changes in force, the last first: `restore` goes out as the
// undo of the screen set-up (the restore string, after anything the caller
// still has to show, so that both go out in one write), then the saved
// settings come back, applied `when` (TCSADRAIN, TCSANOW).
void leave_raw_mode(RawMode& mode, std::string_view restore, int when);

}  // namespace kestrune
