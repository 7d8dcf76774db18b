// The steps that carry kestrune and bash's `read -e` (GNU readline) to the
// moments the benchmark measures, and the keys both are given.
#pragma once

#include <string>

#include "bench/pty_child.h"

namespace kestrune::bench {

inline const std::string key_left = "\x1b[D";
inline const std::string key_backspace = "\x7f";
inline const std::string key_insert = "\x1b[2~";
inline const std::string key_delete = "\x1b[3~";
inline const std::string key_erase_line = "\x15";  // Ctrl-U, in both programs
inline const std::string smiling_face = "\xe2\x98\xba";

// Text typed to edit in the middle of a 200-character line.
std::string two_hundred_characters();
// The sentence whose scrambled text is shown character by character.
std::string sentence_176();

// Title, face and access word as a user types ahead: the first key ends the
// title's pause, the second the gate's, and all seven make the entry. Then
// `menu_keys` sent during the menu's pause. False if a step did not come.
bool reach_menu(PtyChild& kestrune, const std::string& menu_keys);
// Menu choice 1 without a printout, up to the sentence's line entry.
bool reach_sentence_entry(PtyChild& kestrune);
// bash --norc -c 'read -e' waiting for its line.
bool readline_ready(PtyChild& readline);
// Answers what a run is asked until it ends; its peak memory in kilobytes.
std::optional<long> finish(PtyChild& child, const std::string& answer);

}  // namespace kestrune::bench
