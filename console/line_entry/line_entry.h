// Line entry: the prompt and "? ", one line edited on the screen, split into
// items and converted; a line that does not match is asked for again with
// "Redo from start". A break leaves it as a BreakRequest.
#pragma once

#include <string_view>
#include <vector>

#include "console/line_entry/items.h"
#include "console/runtime/console_record.h"

namespace kestrune {

// A break found by line entry: Ctrl-C typed into the line, or a Ctrl-Break
// remembered while it waits for a key with none queued. Thrown there and
// caught only at the top of the program, which ends through end_on_break
// (console/endings/endings.h). Like RunError it is no std::exception, so that
// no general handler can swallow it on the way.
struct BreakRequest {};

// Line entry: prompt, "? ", edit one line, split and convert; asks again
// with "Redo from start" until the line matches. A break leaves it as a
// BreakRequest, with the cursor where the ending writes "*Break*".
std::vector<ItemValue> input_line(Console& console, std::string_view prompt, bool stay_on_line,
                                  const std::vector<ItemKind>& kinds);

}  // namespace kestrune
