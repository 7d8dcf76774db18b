// The crash hand-back, and the signals while the console runs. The handlers of
// the signals the run reacts to (Ctrl-Break, termination, resize, stop and
// continue) only note the signal on the self-pipe
// (console/signals/signal_pipe.h) that every wait polls; the main flow acts on
// them. The fatal signals hand the terminal back from the crash-restore
// buffer, prepared in advance, remove the temporary file of a save under way,
// kill the print commands' processes (a handler can grant them no grace) and
// raise the signal again so that the process ends the way the signal would
// have ended it.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <functional>
#include <string_view>

#include "console/signals/signal_pipe.h"

namespace kestrune {

// Signals that end the process at once, after the terminal is handed back.
inline constexpr int crash_signals[] = {SIGSEGV, SIGBUS,  SIGILL, SIGFPE,
                                        SIGABRT, SIGTRAP, SIGSYS, SIGQUIT};

// Installs the handlers of the noted signals (and their self-pipe) and of
// the fatal ones, the fatal ones on an alternate stack (a stack overflow
// still restores the terminal); SIGPIPE and SIGXFSZ are ignored and
// std::terminate restores the terminal too. Once per process.
void install_noted_and_crash_handlers();

// The crash-restore buffer: the terminal and its saved settings, and the
// restore string a crash writes to it. The bytes are cut at this size.
inline constexpr std::size_t crash_restore_capacity = 512;
void set_crash_restore_terminal(int fd, const termios& settings);
void set_crash_restore_bytes(std::string_view bytes);

// A stop request from outside (stop_requested), carried out: `hand_back`
// gives the terminal back, then the pending SIGTSTP is let through and
// stops the process at its default action. A SIGCONT that came since the
// request, during the hand-back included, has taken the request away, and
// the process does not stop: the continue has answered it already. Gives
// true when a SIGCONT was noted meanwhile (the process stopped and was
// continued, or had been continued before it could stop); false when it
// did not stop at all, as the kernel does not stop a process group that no
// job-control shell could continue (an orphaned one).
bool stop_for_request(const std::function<void()>& hand_back);

// True for the first caller only: the one that hands the terminal back. A
// crash handler that runs after it (or before) leaves the terminal alone.
bool claim_terminal_restore();

}  // namespace kestrune
