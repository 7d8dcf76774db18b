// A readable notation for keys, used to write key scripts in tests and to
// print keys in test failures: "A", "<enter>", "<c-c>", "<left>", "<c-left>",
// "<f1>", "<a-x>", "<♥>" (code 3 typed as its glyph).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard/keys.h"

namespace kestrune {

// Parses a key notation: plain characters stand for themselves, and names in
// angle brackets for the others: <enter> <esc> <bs> <tab> <lt> (a "<"),
// <c-a>..<c-z> (codes 1 to 26), <c-\> <c-]> <c-^> <c-_>, <left> <right> <up>
// <down> <home> <end> <ins> <del> <pgup> <pgdn> <c-left> <c-right> <c-home>
// <c-end> <c-pgup> <c-pgdn> <s-tab> <c-2> <a-x> (any Alt key) <f1>..<f12>
// <s-f1> (any modified function key) <other>, <NNN> for a character code, and
// a glyph of codes 1 to 31 in brackets (<☺> .. <▼>) for that code typed as its
// glyph.
std::vector<Keystroke> parse_keys(std::string_view notation);
// The notation of one key (the inverse of parse_keys).
std::string key_name(const Keystroke& key);

}  // namespace kestrune
