// Whether terminfo knows a terminal's name, for tests that expect an entry
// of the system's terminfo: a name it does not know is driven by the
// program as one it does, so a test of a missing entry would check nothing.
#pragma once

namespace kestrune::testing_terminfo {

bool has_entry(const char* name);

}  // namespace kestrune::testing_terminfo
