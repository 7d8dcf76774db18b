// The processes of print commands, as a handler that cannot wait sees them:
// the process groups of the commands still running, and the program's own
// children, which every process a command left behind becomes once its
// parent has ended (the program is their subreaper). The fatal signals'
// handler ends them all at once with SIGKILL, since it can grant no grace;
// every other ending ends them in the main flow (console/printer/).
#pragma once

namespace kestrune {

// A print command has been started in a process group of its own, whose id
// is the command's pid.
void note_print_group(int group);
// The command has been reaped: its group's id may be given to another
// process now. A group not noted is left alone.
void forget_print_group(int group);

// Sends SIGKILL to every noted group, then to every child of the program
// and its group, reaping each, round after round while the victims' own
// children come back to the program; the rounds are bounded, and so is the
// time they take (a second), in case a killed process hangs in the kernel.
// The children are read from /proc/thread-self/children: where the host has
// no such list, only the noted groups are ended. Async-signal-safe, for the
// fatal signals' handler.
void kill_print_processes();

}  // namespace kestrune
