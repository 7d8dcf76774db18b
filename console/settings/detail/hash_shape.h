// Whether a stored hash is complete, told from its shape: a crypt hash is its
// setting (method, cost, salt) followed by a checksum whose length each
// method fixes. Telling it from the shape spares the program a trial hash at
// start, which for yescrypt costs tens of milliseconds and megabytes before
// the title can appear.
#pragma once

#include <optional>
#include <string_view>

namespace kestrune {

// True when the hash has the whole checksum of its method, false when it has
// not (only its setting, or a checksum cut short or too long); nothing for a
// method whose shape is not known here, which a trial hash must then tell.
std::optional<bool> hash_is_complete(std::string_view hash);

}  // namespace kestrune
