// The one timed poll: waits on file descriptors to the microsecond, for the
// console's pauses and the devices' waits alike: poll counts whole
// milliseconds and the kernel may add timer slack.
#pragma once

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <cstdint>
#include <optional>

namespace kestrune {

// Timed waits of this process end as close to their time as the kernel can:
// its timer slack, 50 us by default, would let a pause end after the tick it
// waits for.
void use_least_timer_slack();
// The call a wait goes through: ppoll, or a test's stand-in.
using PollCall = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
// Polls for at most wait_us microseconds (none: no limit). The kernel may add
// a thousandth of the time as timer slack, so the poll is given a thousandth
// less: a long wait then wakes at its time or a little early, and the caller
// waits the rest anew, instead of waking late.
int poll_for(pollfd* fds, nfds_t count, std::optional<std::int64_t> wait_us,
             PollCall poll = &::ppoll);

}  // namespace kestrune
