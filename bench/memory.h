// Peak resident memory of kestrune apart from the access word's check, and
// the check's own: yescrypt's working memory, the hash's cost, is most of the
// run's peak and would hide everything else. The peak (VmHWM) is read while
// the program runs, and set back to the resident size after the check, so the
// rest of the run is measured on its own.
#pragma once

#include <optional>
#include <string>

namespace kestrune::bench {

struct MemoryFigures {
    std::optional<long> at_gate_kb;           // title and gate, before the check
    std::optional<long> before_check_kb;      // resident just before the check
    std::optional<long> through_check_kb;     // the peak once the check is done
    std::optional<long> after_unscramble_kb;  // the peak from after the check through a
                                              // 32,767-character message read and unscrambled
    std::string error;
};

// Runs kestrune in the work directory (drive C:, where the long message file
// is written).
MemoryFigures measure_memory(const std::string& kestrune, const std::string& work);

}  // namespace kestrune::bench
