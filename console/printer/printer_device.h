// The device layer under the printer channels: reaching a printer target,
// handing it one byte at a time, and turning what the device reports into
// the printer errors. A target is the path of a character device or
// "|command" for a print service that reads the bytes on its standard input.
// Every call to the operating system goes through PrinterCalls.
#pragma once

#include <cstdint>
#include <string>

#include "console/printer/printer_calls.h"

namespace kestrune {

// One open connection to a printer target.
struct PrinterLink {
    int fd = -1;
    int child_pid = -1;  // the print command, when the target is one
};

// Opens the target; raises 68 "Device unavailable" when it is unset, does
// not open, is not a character device or its command cannot be started.
PrinterLink open_printer_link(const PrinterCalls& calls, const std::string& target);

// Hands one byte to the link, waiting at most timeout_ms for the device to
// take it; raises the printer error for what the device reports.
void hand_printer_byte(const PrinterCalls& calls, const PrinterLink& link, std::uint8_t byte,
                       int timeout_ms);

// Closes the link and ends its print command, waiting at most timeout_ms for
// it. False when the command ended with a failure status; never raises.
bool end_printer_link(const PrinterCalls& calls, PrinterLink& link, int timeout_ms);

// The error number for a failed write (errno_value > 0); status is what
// line_status reports for the device (used for EIO only).
int printer_error_for(int errno_value, int status);

}  // namespace kestrune
