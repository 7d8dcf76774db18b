// The endings of the program after a fatal error or a break: the one-line
// report, the closing of files and printers, the key wait on an interactive
// console, and exit status 0.
#pragma once

#include <string>

#include "console/errors/run_error.h"
#include "console/runtime/console_record.h"

namespace kestrune {

inline constexpr const char* module_name = "KESTR74";

// " in module KESTR74  at address XXXX:XXXX"
std::string report_location(const RunError& error);
// The ending after a RunError: the report at the cursor, then the key wait.
[[noreturn]] void fatal_error(Console& console, const RunError& error);
// The ending after a BreakRequest from line entry: "*Break*" at the cursor,
// then the key wait.
[[noreturn]] void end_on_break(Console& console);
// The ending after an EndRequest (a termination, or redirected input that ran
// out during read_keys): files and printers closed, nothing written, no key
// wait, exit status 0.
[[noreturn]] void end_quietly(Console& console);

}  // namespace kestrune
