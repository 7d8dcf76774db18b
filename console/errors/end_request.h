// A request to end the program now, quietly, as a termination signal
// (SIGTERM, SIGHUP) asks: thrown by every wait that notices the termination,
// on the console (line entry, pauses, single keys) or on a device, and by
// read_keys when redirected input runs out; caught only at the top of the
// program (end_quietly), which closes every file and printer, hands the
// console back and ends with status 0. Like a
// RunError it is deliberately not derived from std::exception, and it is no
// RunError either: nothing is reported.
#pragma once

namespace kestrune {

struct EndRequest {};

}  // namespace kestrune
