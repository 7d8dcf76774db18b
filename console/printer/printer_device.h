// The device layer under the printer channels: reaching a printer target,
// handing it one byte at a time, and turning what the device reports into
// the printer errors. A target is the path of a character device or
// "|command" for a print service that reads the bytes on its standard input.
//
// The calls to the operating system go through PrinterCalls, so that tests
// can make a device report each failure. Every call reports a failure as a
// negative errno value, never through errno.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kestrune {

struct PrinterCalls {
    // Opens a device path for writing, without blocking and without making
    // it the controlling terminal: a descriptor, or -errno.
    std::function<int(const std::string& path)> open_device;
    // 1 when the descriptor is a character device, 0 when it is not, or -errno.
    std::function<int(int fd)> is_character_device;
    // Sets an open device up to pass bytes unchanged and to report a printer
    // error instead of waiting for it; a device that has no such settings is
    // left as it is.
    std::function<void(int fd)> prepare_device;
    // The status lines of a parallel port (LP_PSELECD and so on), or -errno.
    std::function<int(int fd)> line_status;
    // Writes one byte: 1 when it was taken, or -errno (-EAGAIN: not now).
    std::function<int(int fd, std::uint8_t byte)> write_byte;
    // Waits up to timeout_ms until the descriptor can take a byte or has an
    // error to report: 1, 0 when the time ran out, or -errno.
    std::function<int(int fd, int timeout_ms)> wait_writable;
    std::function<void(int fd)> close_fd;
    // Starts "/bin/sh -c command" with its standard input a pipe whose
    // writing end is fd, its standard output and error sent to /dev/null:
    // 0 with fd and pid set, or -errno.
    std::function<int(const std::string& command, int& fd, int& pid)> start_command;
    // Waits up to timeout_ms for the command to end, killing it when it does
    // not: true when it ended with exit status 0.
    std::function<bool(int pid, int timeout_ms)> wait_command;
    // A monotonic clock in milliseconds, for the deadline of one byte.
    std::function<std::int64_t()> now_ms;
};

// The operating system's calls.
const PrinterCalls& system_printer_calls();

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
