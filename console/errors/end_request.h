// A request to end the program now, quietly, as a termination signal
// (SIGTERM, SIGHUP) asks: thrown by a device layer whose wait noticed the
// termination, and caught only at the top of the program, which closes every
// file and printer, hands the console back and ends with status 0. Like a
// RunError it is deliberately not derived from std::exception, and it is no
// RunError either: nothing is reported.
#pragma once

namespace kestrune {

struct EndRequest {};

}  // namespace kestrune
