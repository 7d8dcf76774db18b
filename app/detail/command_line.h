// kestrune's command line. The program takes no arguments to run; --help and
// --version answer on standard output, anything else is refused with a usage
// line on standard error, all before the terminal is touched.
#pragma once

#include <optional>
#include <string>

namespace kestrune {

inline constexpr int usage_error_status = 64;  // EX_USAGE

// The exit status when the command line asks for no run (help, version, or
// a refused argument), after the answer has been written; nothing when the
// program is to start. `settings_file` is the file a run would read, shown
// by --help.
std::optional<int> answer_command_line(int argc, char** argv, const std::string& settings_file);

}  // namespace kestrune
