// The closing notice shown before the program ends.
#pragma once

#include <array>
#include <string_view>

#include "dialogue/program.h"

namespace kestrune {

inline constexpr std::size_t exit_notice_lines = 17;
// The 17 lines, each written with a line end where the cursor stands.
extern const std::array<std::string_view, exit_notice_lines> exit_notice;

void show_exit_notice(Program& program);

}  // namespace kestrune
