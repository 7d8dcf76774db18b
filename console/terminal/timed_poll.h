// Waits on file descriptors to the microsecond, for the console's pauses:
// poll counts whole milliseconds and the kernel may add timer slack.
#pragma once

#include <poll.h>

#include <cstdint>
#include <optional>

namespace kestrune {

// Microseconds on the monotonic clock.
std::int64_t monotonic_us();
// Microseconds from now until the moment (microseconds on the monotonic
// clock); 0 once it has passed.
std::int64_t microseconds_until(std::int64_t until_us);
// Timed waits of this process end as close to their time as the kernel can:
// its timer slack, 50 us by default, would let a pause end after the tick it
// waits for.
void use_least_timer_slack();
// Polls for at most wait_us microseconds (none: no limit). The kernel may add
// a thousandth of the time as timer slack, so a long wait wakes that much
// early and the caller waits the rest anew.
int poll_for(pollfd* fds, nfds_t count, std::optional<std::int64_t> wait_us);

}  // namespace kestrune
