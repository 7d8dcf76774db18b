#include "support/terminfo_lookup.h"

// term.h defines a macro for every capability name: it comes last and only
// here.
#include <term.h>

namespace kestrune::testing_terminfo {

bool has_entry(const char* name) {
    int found = 0;
    const bool read = setupterm(name, -1, &found) == 0;
    if (cur_term != nullptr) del_curterm(cur_term);
    return read;
}

}  // namespace kestrune::testing_terminfo
