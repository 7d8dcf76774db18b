// The line being edited by line entry, and the edit operations over it. Pure:
// no screen, no terminal; line entry shows the line on the screen model.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/keyboard/keys.h"

namespace kestrune {

inline constexpr std::size_t max_line_length = 255;

struct LineBuffer {
    std::string text;        // the line as typed, at most 255 characters
    std::size_t cursor = 0;  // index of the character under the cursor
    bool insert_mode = false;
};

enum class EditOutcome {
    edited,         // the key acted (or did nothing silently)
    beep,           // the key is answered with a beep and changed nothing
    accept,         // Enter: the line is done
    break_request,  // Ctrl-C
    toggle_legend,  // Ctrl-T: show or hide the function-key legend
};

// Whether a key is one that puts a character into the line (codes 32 and up,
// and Ctrl-A, D, O, P, Q, S, V, W, X, Y, Z).
bool is_typing_key(const Keystroke& key);
// Puts a group of typed characters at the cursor, inserting or overwriting.
// A group that would make the line longer than 255 is refused whole: false,
// nothing changed (the caller beeps once).
bool put_characters(LineBuffer& line, std::string_view characters);
// Applies one key of the line-editing table. Typing keys go through
// put_characters as a group of one.
EditOutcome edit_line(LineBuffer& line, const Keystroke& key);

}  // namespace kestrune
