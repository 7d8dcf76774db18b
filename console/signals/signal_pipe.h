// The self-pipe of the signals the run reacts to (Ctrl-Break, termination,
// resize, continue). Their handler only writes the signal's number to the
// pipe; the main flow acts on them. A stop request (SIGTSTP) is not handled
// at all: it is held back, and stays pending until the terminal carries it
// out (stop_request_fd).
//
// Two kinds of waits read the pipe. The terminal's waits take the signals
// and act on each (take_noted_signals). A device's wait (wait_for_descriptor)
// only moves them into a held queue, in the order they came, so that none is
// lost; the terminal's next take delivers the held ones first. The device's
// wait reports only whether a termination came, since that is the one signal
// that cannot wait for the device.
//
// A termination is every signal whose default action would end the process
// and that is not the program's own business: SIGTERM and SIGHUP, and the
// signals that no part of the program uses (the user signals, the timers',
// SIGIO, SIGPWR, SIGSTKFLT, the real-time signals) and SIGXCPU, the processor
// time limit's warning. Each ends the program as SIGTERM does, with the
// terminal handed back and exit status 0. The crash signals and SIGQUIT are
// console/terminal/detail/crash_hand_back.h's; SIGPIPE and SIGXFSZ are ignored there, so
// that a print command that has gone and a file-size limit are errors of
// the write they stop, not the end of the program.
//
// A termination and a continue are also counted by the handler, and the
// counts, not the bytes, are what the waits go by: a pipe filled by a storm
// of other signals may drop a byte, never a termination. The byte only
// wakes the wait; a full pipe wakes it as well.
//
// A stop request stays pending in the kernel, held back, until the terminal
// has handed itself back; only then is SIGTSTP let through, at its default
// action, and the process stops. A SIGCONT sent at any moment after the
// request takes the pending request away (the kernel discards a pending stop
// signal when SIGCONT is sent), so a continue that comes before the stop is
// never lost to it: the program then does not stop. Stopping by a signal
// raised afresh would discard a continue whose handler has not yet run.
// Only the terminal's waits look for a stop request: one that comes while a
// device is waited for is carried out at the terminal's next wait.
#pragma once

#include <signal.h>

#include <functional>

#include "console/host/timed_poll.h"

namespace kestrune {

// Signals noted on the self-pipe besides the terminations.
inline constexpr int noted_signals[] = {SIGINT, SIGWINCH, SIGCONT};
// The terminations that have a name; the real-time signals, SIGRTMIN to
// SIGRTMAX, are terminations too.
inline constexpr int named_terminations[] = {SIGTERM, SIGHUP,    SIGUSR1, SIGUSR2,
                                             SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                             SIGPWR,  SIGSTKFLT, SIGIO};

// Whether the signal is a termination: a named one or a real-time signal.
// Async-signal-safe.
bool is_termination(int signal_number);

// Creates the self-pipe and installs the handler for every noted signal and
// every termination, and holds SIGTSTP back, with a descriptor that tells
// when one is pending.
// Once per process: 0, or -errno when the pipe or that descriptor cannot
// be made, and then no handler is installed. The program makes it before anything else can take
// the descriptors, and does not start without it.
int install_noted_signal_handlers();
// The self-pipe's read end, for a poll; -1 when there is none.
int signal_pipe_fd();

// Whether a termination has come that no wait has taken yet; takes it.
// Each wait looks before it blocks and whenever it wakes, so one that comes
// while an ending's own waits run (a print command's grace) is a second one.
// The count is kept by the handler itself: a loop whose descriptor never
// makes it wait (a device that always has bytes) looks without a system
// call, and takes what it finds like every wait, so that the ending it
// starts does not end on the same termination again.
bool take_termination();

// Readable while a stop request is pending, for the terminal's polls; -1
// when there is none. It is never read: the request stays pending until it
// is carried out (console/terminal/detail/crash_hand_back.h, stop_for_request) or a SIGCONT
// takes it away.
int stop_request_fd();
// Whether a stop request is pending: one has come and no SIGCONT since.
bool stop_requested();
// How many SIGCONTs have been noted: one noted while a stop is carried out
// tells that the process was continued.
int continues_noted();

// Moves the signals waiting in the pipe into the held queue; true when a
// termination has come that is not taken yet (take_termination).
bool hold_noted_signals();
// Whether signals are held for the next take.
bool signals_held();
// Hands every signal noted since the last take to `act`, the held ones
// first, in the order they came, until the pipe is empty. Terminations are
// not among them: take_termination tells of those.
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
// the time or a termination only. The wait is never over before timeout_ms;
// `poll` is the timed poll's call (a test's stand-in).
Readiness wait_for_descriptor(int fd, short events, int timeout_ms, PollCall poll = &::ppoll);

}  // namespace kestrune
