// How late this machine wakes a process from a timed wait: the floor under
// every pause's end. Measured on ppoll, as the program waits, with the least
// timer slack, as the program asks for.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrune::bench {

// Nanoseconds past the deadline of each of `waits` waits of `wait_ms`.
std::vector<std::int64_t> measure_wake_lateness(int waits, int wait_ms);

}  // namespace kestrune::bench
