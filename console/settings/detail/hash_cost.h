// What checking an entry against a stored crypt(3) hash costs, read from the
// hash's own parameters before crypt is asked to do any of the work. A hash
// made with a huge cost would keep the program busy for hours, or take
// gigabytes of memory, at start and again at every try of the access word;
// a hash made with a tiny cost lets whoever reads the settings file try
// every access word in a few days.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// What is wrong with the hash's cost, worded to follow the setting's name
// ("is too costly to check: bcrypt cost 31 is above the limit of 13", "is
// too cheap to stand up to guessing: bcrypt cost 04 is below the floor of
// 5"), or nothing when its cost is within the limits or its method has no
// cost to set. A method whose cost cannot be read is refused too: nothing would
// bound what it asks for.
std::optional<std::string> hash_cost_fault(std::string_view hash);

}  // namespace kestrune
