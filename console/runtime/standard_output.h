// Standard output: the console's screen when it is the console, bytes as they
// are when it is redirected. The endings write their reports here.
#pragma once

#include <string_view>

#include "console/runtime/console_record.h"

namespace kestrune {

// Writes bytes to standard output: through the screen at the cursor when it
// is the console, as they are otherwise.
void write_standard_output(Console& console, std::string_view bytes);

}  // namespace kestrune
