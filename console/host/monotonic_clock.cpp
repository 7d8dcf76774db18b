#include "console/host/monotonic_clock.h"

#include <time.h>

#include <algorithm>

namespace kestrune {

std::int64_t monotonic_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

std::int64_t monotonic_ms() {
    return monotonic_us() / 1000;
}

std::int64_t microseconds_until(std::int64_t until_us) {
    return std::max<std::int64_t>(until_us - monotonic_us(), 0);
}

}  // namespace kestrune
