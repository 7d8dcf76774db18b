// Standard input, output and error that the program was started without.
// A descriptor the program opens takes the lowest number free, so with 0
// closed its first one (the self-pipe of the signals) would become standard
// input, and keys would be read from it. Each of the three that is closed is
// opened on /dev/null first, as if the caller had redirected it there:
// standard input then runs out at once, output and error go nowhere, and
// the screen is still drawn on the terminal (/dev/tty).
#pragma once

namespace kestrune {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed; the
// open ones are left as they are. Called before anything else is opened.
// Gives 0, or -errno when one could not be opened.
int open_closed_standard_descriptors();

}  // namespace kestrune
