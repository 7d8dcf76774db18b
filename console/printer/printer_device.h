// The device layer under the printer channels: reaching a printer target,
// handing it one byte at a time, and turning what the device reports into
// the printer errors. A target is the path of a character device or
// "|command" for a print service that reads the bytes on its standard input.
// Every call to the operating system goes through PrinterCalls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/printer/printer_calls.h"

namespace kestrune {

// One open connection to a printer target.
struct PrinterLink {
    int fd = -1;
    int child_pid = -1;  // the print command, when the target is one
};

// How long a print command may go on after its input is closed at an
// ending, before it is told to end (SIGTERM).
inline constexpr int ending_grace_ms = 1000;
// How long it then has to obey before it is killed (SIGKILL).
inline constexpr int kill_grace_ms = 200;

// Opens the target; raises 68 "Device unavailable" when it is unset, does
// not open, is not a character device or its command cannot be started.
PrinterLink open_printer_link(const PrinterCalls& calls, const std::string& target);

// Hands one byte to the link, waiting at most timeout_ms for the device to
// take it; raises the printer error for what the device reports, and ends
// the program (EndRequest) when a termination is noted meanwhile.
void hand_printer_byte(const PrinterCalls& calls, PrinterLink& link, std::uint8_t byte,
                       int timeout_ms);

// The close of a pass: closes the link and waits at most timeout_ms for its
// print command to finish its job. One that is still running then is ended
// as at an ending (SIGTERM to its group, SIGKILL after kill_grace_ms,
// reaped). Gives 0 when the command ended well, 68 "Device unavailable"
// when it failed and 24 "Device timeout" when it had to be ended. A
// termination noted during the wait ends the command as at an ending and
// then ends the program (EndRequest).
int end_printer_link(const PrinterCalls& calls, PrinterLink& link, int timeout_ms);

// The close at an ending: closes the links, gives their print commands
// ending_grace_ms together to finish, then sends SIGTERM to the process
// group of each still running, and SIGKILL after kill_grace_ms more, and
// reaps them. Never raises and never waits longer than the two graces.
void abandon_printer_links(const PrinterCalls& calls, const std::vector<PrinterLink*>& links);

// At an ending, once every link is closed: the processes that print
// commands left behind (run in the background, detached, or started anew
// in a session of their own) are ended as the commands are, with the same
// graces, so that none outlives the program. Never raises.
void end_leftover_processes(const PrinterCalls& calls);

// The error number for a failed write (errno_value > 0); status is what
// line_status reports for the device (used for EIO only).
int printer_error_for(int errno_value, int status);

}  // namespace kestrune
