// What the two dialogues share: a question answered with one text item, and
// blank lines.
#pragma once

#include <string>
#include <string_view>

#include "console/line_entry/line_entry.h"
#include "console/screen/screen.h"

namespace kestrune {

inline std::string ask_text(Console& console, std::string_view prompt, bool stay_on_line) {
    return input_line(console, prompt, stay_on_line, {ItemKind::text_item})[0].text;
}

inline void blank_lines(ScreenState& screen, int count) {
    for (int i = 0; i < count; ++i) print_line(screen, "");
}

}  // namespace kestrune
