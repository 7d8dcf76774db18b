// The calls to the operating system that the printers make, gathered in one
// record so that tests can make a device report each failure. No code of the
// printers calls the operating system except through this record.
//
// The convention of every device seam (FileCalls in console/files/file_calls.h
// follows it too): each call is a std::function member; a call that reports
// a failure gives a negative errno value, never through errno, and otherwise
// what it is documented to give. Calls whose failure the printers do not act
// on (preparing a device, closing a descriptor) give nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/signals/signal_pipe.h"

namespace kestrune {

// How a print command's wait came out.
enum class CommandEnd {
    ended_well,  // it ended with exit status 0
    failed,      // it ended otherwise
    running,     // it was still running when the time ran out
    ending,      // a termination was noted first; it may still run
};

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
    // error to report, or a termination is noted. On a print command's pipe
    // of one page, taking a byte means the command has read all that was
    // handed to it.
    std::function<Readiness(int fd, int timeout_ms)> wait_writable;
    std::function<void(int fd)> close_fd;
    // Starts "/bin/sh -c command" in a process group of its own, its
    // standard input a pipe of one page whose writing end is fd (not
    // blocking), its standard output and error sent to /dev/null, and no
    // other descriptor: 0 with fd and pid set, or -errno. The program is
    // made the subreaper of everything the command starts, so that a
    // process that detaches from it still comes back to the program when
    // its parent ends (leftover_processes). Should the program die without
    // an ending (SIGKILL), the command's first process is killed with it.
    std::function<int(const std::string& command, int& fd, int& pid)> start_command;
    // The bytes handed to a print command's pipe that it has not read yet
    // (FIONREAD), or -errno.
    std::function<int(int fd)> unread_bytes;
    // Takes the bytes that a print command has not read yet out of its
    // pipe again, so that it never gets them: how many were taken (0 when
    // it had read them all), or -errno when they cannot be taken back.
    std::function<int(int fd)> take_back_unread;
    // Waits up to timeout_ms for the command to end, and reaps it when it
    // has; a termination noted first ends the wait.
    std::function<CommandEnd(int pid, int timeout_ms)> wait_command;
    // Sends the signal to the command's process group; after SIGKILL the
    // command is reaped as well.
    std::function<void(int pid, int signal)> signal_command;
    // The processes of print commands still there although their command
    // has been closed: the program's children, which every process that
    // detached from a command has become once its parent ended. Ended ones
    // not yet reaped are among them.
    std::function<std::vector<int>()> leftover_processes;
    // Reaps every child of the program that has ended, except the print
    // commands listed: the processes that came back to it from commands
    // and have ended since, so that they do not pile up as zombies.
    std::function<void(const std::vector<int>& commands)> reap_ended_children;
    // A monotonic clock in milliseconds, for the deadline of one byte.
    std::function<std::int64_t()> now_ms;
};

// The operating system's calls.
const PrinterCalls& system_printer_calls();

}  // namespace kestrune
