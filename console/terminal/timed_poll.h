// Waits on file descriptors to the microsecond, for the console's pauses:
// poll counts whole milliseconds and the kernel may add timer slack.
#pragma once

#include <poll.h>
#include <signal.h>
#include <time.h>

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
// How long a wait for keys may block, in microseconds from now_us: until the
// deadline (microseconds on the monotonic clock) or the key decoder's Esc
// deadline (its milliseconds on the same clock), whichever comes first; 0
// once that has passed, none when there is neither.
std::optional<std::int64_t> key_wait_us(std::optional<std::int64_t> deadline_us,
                                        std::optional<std::int64_t> esc_deadline_ms,
                                        std::int64_t now_us);
// The call a wait goes through: ppoll, or a test's stand-in.
using PollCall = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
// Polls for at most wait_us microseconds (none: no limit). The kernel may add
// a thousandth of the time as timer slack, so the poll is given a thousandth
// less: a long wait then wakes at its time or a little early, and the caller
// waits the rest anew, instead of waking late.
int poll_for(pollfd* fds, nfds_t count, std::optional<std::int64_t> wait_us,
             PollCall poll = &::ppoll);

}  // namespace kestrune
