// The self-pipe of the signals the run reacts to (Ctrl-Break, termination,
// resize, stop and continue). Their handler only writes the signal's number
// to the pipe; the main flow acts on them.
//
// Two kinds of waits read the pipe. The terminal's waits take the signals
// and act on each (take_noted_signals). A device's wait (wait_for_descriptor)
// only moves them into a held queue, in the order they came, so that none is
// lost; the terminal's next take delivers the held ones first. The device's
// wait reports only whether a termination (SIGTERM, SIGHUP) was among them,
// since that is the one signal that cannot wait for the device.
#pragma once

#include <signal.h>

#include <functional>

namespace kestrune {

// Signals noted on the self-pipe.
inline constexpr int noted_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};

// Creates the self-pipe and installs the handler for every noted signal.
// Once per process; a pipe that cannot be made leaves the signals unnoted.
void install_noted_signal_handlers();
// The self-pipe's read end, for a poll; -1 when there is none.
int signal_pipe_fd();

// Whether a termination has been noted since the program started: set by
// the handler itself, so that a loop whose descriptor never makes it wait
// (a device that always has bytes) can look without a system call.
bool termination_noted();

// Moves the signals waiting in the pipe into the held queue; true when a
// termination was among them.
bool hold_noted_signals();
// Whether signals are held for the next take.
bool signals_held();
// Hands every signal noted since the last take to `act`, the held ones
// first, in the order they came, until the pipe is empty.
void take_noted_signals(const std::function<void(int)>& act);

// What a wait for a descriptor came to.
enum class Readiness {
    ready,      // the descriptor has one of the events, an error or a hang-up
    timed_out,  // the time ran out first
    ending,     // a termination was noted: the program is to end now
    failed,     // poll itself failed
};

// Waits until fd is ready for `events` (POLLIN, POLLOUT), timeout_ms passes
// (negative: no limit) or a termination is noted. Other signals noted on
// the way are held; the wait goes on through them. A negative fd waits for
// the time or a termination only.
Readiness wait_for_descriptor(int fd, short events, int timeout_ms);

}  // namespace kestrune
