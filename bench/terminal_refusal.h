// What kestrune sends to a terminal it cannot drive (TERM=dumb): it is
// refused before anything else reaches the terminal.
#pragma once

#include <optional>
#include <string>

namespace kestrune::bench {

struct RefusalFigures {
    std::string written;        // everything the pseudo-terminal received
    std::optional<int> status;  // the exit status
    std::string error;
};

RefusalFigures measure_refusal(const std::string& kestrune);

}  // namespace kestrune::bench
