// What each edit costs on the wire, measured with strace on the real
// programs: the bytes and system calls between sending a key and sending the
// next one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bench/strace_log.h"

namespace kestrune::bench {

struct EditingCosts {
    std::vector<KeyCost> end_keys;       // keys typed at the end of a line
    KeyCost left;                        // Left from the end of that line
    KeyCost insert_middle;               // a key inserted at index 100 of 200
    KeyCost backspace_middle;            // Backspace there
    KeyCost delete_middle;               // Delete at index 100 of 200
    std::vector<KeyCost> typing_middle;  // keys typed on from there, inserted
    // kestrune only: the sentence's Enter, from the clear through the last
    // scrambled character (the writes before the next question's).
    std::vector<std::string> streaming_writes;
    std::string error;  // why a session did not get through, if it did not
};

// Runs the program under strace in a pseudo-terminal; `log` is the log's path.
EditingCosts measure_kestrune_editing(const std::string& kestrune, const std::string& log);
EditingCosts measure_readline_editing(const std::string& log);

}  // namespace kestrune::bench
