#include "console/printer/printer_device.h"

#include <linux/lp.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "console/errors/end_request.h"
#include "console/errors/run_error.h"

namespace kestrune {

namespace {

struct PrinterErrnoRow {
    int code;
    int error;
};

// What a refused write means, EIO aside (the port's status lines decide it).
// clang-format off
constexpr PrinterErrnoRow printer_errno_rows[] = {
    {ENOSPC,    err_out_of_paper},
    // Not taken in time.
    {EAGAIN,    err_device_timeout},
    {ETIMEDOUT, err_device_timeout},
    // Held by another program, or refused by its rights.
    {EBUSY,     err_permission_denied},
    {EACCES,    err_permission_denied},
    {EPERM,     err_permission_denied},
    {EROFS,     err_permission_denied},
    // Gone or never there, or a print command that has ended.
    {ENXIO,     err_device_unavailable},
    {ENODEV,    err_device_unavailable},
    {ENOENT,    err_device_unavailable},
    {EPIPE,     err_device_unavailable},
};
// clang-format on

bool is_command(const std::string& target) {
    return !target.empty() && target[0] == '|';
}

// Waits for the device to take a byte, but not past the deadline.
void wait_for_device(const PrinterCalls& calls, int fd, std::int64_t deadline) {
    const std::int64_t left = deadline - calls.now_ms();
    if (left <= 0) raise_error(err_device_timeout);
    switch (calls.wait_writable(fd, static_cast<int>(left))) {
        case Readiness::ready:
            return;
        case Readiness::timed_out:
            raise_error(err_device_timeout);
        case Readiness::ending:
            throw EndRequest{};
        case Readiness::failed:
            raise_error(err_device_io_error);
    }
}

// A pipe takes bytes whether or not anyone will read them, so a byte handed
// to a print command counts as taken only once the command has read it:
// every byte, not just the first, so that the screen never runs ahead of
// the printed copy. The pipe holds one page, and such a pipe with a byte in
// it is not writable to poll() until it is empty again: so the wait ends
// when the command has read the byte, or when no one is left to read it
// (the command ended or closed its input first, whatever its exit status),
// or at the byte's deadline. The outcome depends on what the command does,
// never on how fast it does it:
//   read the byte                        -> taken
//   ended or closed its input unread     -> 68 "Device unavailable"
//   neither by the deadline              -> 24 "Device timeout"
// A command that cannot run at all thus gives 68 at the first byte.
//
// A byte that is not taken must not reach the paper later, when the
// command reads on in the grace an ending gives it: before anything is
// raised, the byte is taken back out of the pipe. Whoever gets it first
// decides: when the command has read it by then after all, it is taken
// and nothing is raised.
void confirm_read(const PrinterCalls& calls, const PrinterLink& link, std::int64_t deadline) {
    const std::int64_t left = deadline - calls.now_ms();
    const Readiness woke =
        left > 0 ? calls.wait_writable(link.fd, static_cast<int>(left)) : Readiness::timed_out;
    if (woke == Readiness::ready) {
        const int unread = calls.unread_bytes(link.fd);
        if (unread == 0) return;
        // Writable with the byte still in it: no reader is left to take it.
        raise_error(unread < 0 ? err_device_io_error : err_device_unavailable);
    }
    const int taken_back = calls.take_back_unread(link.fd);
    if (woke == Readiness::ending) throw EndRequest{};
    if (taken_back == 0) return;
    raise_error(woke == Readiness::timed_out ? err_device_timeout : err_device_io_error);
}

// Closes the descriptor and forgets the link; gives its command's pid.
int release_link(const PrinterCalls& calls, PrinterLink& link) {
    if (link.fd >= 0) calls.close_fd(link.fd);
    const int pid = link.child_pid;
    link = PrinterLink{};
    return pid;
}

bool still_running(CommandEnd end) {
    return end == CommandEnd::running || end == CommandEnd::ending;
}

// Waits up to timeout_ms, all of them together, for the commands to end;
// gives those still running. A termination noted meanwhile cuts the wait
// short (noted is set then).
std::vector<int> running_after(const PrinterCalls& calls, const std::vector<int>& pids,
                               int timeout_ms, bool& noted) {
    const std::int64_t deadline = calls.now_ms() + timeout_ms;
    std::vector<int> running;
    noted = false;
    for (int pid : pids) {
        if (noted) {
            running.push_back(pid);
            continue;
        }
        const std::int64_t left = std::max<std::int64_t>(deadline - calls.now_ms(), 0);
        const CommandEnd end = calls.wait_command(pid, static_cast<int>(left));
        if (end == CommandEnd::ending) noted = true;
        if (still_running(end)) running.push_back(pid);
    }
    return running;
}

// The commands are told to end (SIGTERM to each group), and those that do
// not obey within kill_grace_ms are killed (SIGKILL) and reaped. True when
// a termination was noted meanwhile.
bool tell_to_end(const PrinterCalls& calls, const std::vector<int>& pids) {
    if (pids.empty()) return false;
    for (int pid : pids) calls.signal_command(pid, SIGTERM);
    bool noted = false;
    for (int pid : running_after(calls, pids, kill_grace_ms, noted)) {
        calls.signal_command(pid, SIGKILL);
    }
    return noted;
}

// The commands' input is closed: a short grace to finish what they have,
// then they are told to end, and killed if they do not obey. A second
// termination cuts a grace short.
void let_commands_finish(const PrinterCalls& calls, const std::vector<int>& pids) {
    bool noted = false;
    tell_to_end(calls, running_after(calls, pids, ending_grace_ms, noted));
}

// Waits until every leftover process has ended (and is reaped) or the time
// is up; false when some still run. Processes that come back to the program
// during the wait are waited for too.
bool leftovers_end_within(const PrinterCalls& calls, int timeout_ms) {
    const std::int64_t deadline = calls.now_ms() + timeout_ms;
    for (;;) {
        const std::vector<int> pids = calls.leftover_processes();
        if (pids.empty()) return true;
        const std::int64_t left = deadline - calls.now_ms();
        if (left <= 0) return false;
        if (calls.wait_command(pids.front(), static_cast<int>(left)) == CommandEnd::ending) {
            return false;
        }
    }
}

// Each round kills every leftover process and reaps it; the processes its
// victims started come back to the program and are killed in the next.
// The rounds are bounded, so that a process that forks without end cannot
// hold the ending.
constexpr int kill_rounds = 64;

}  // namespace

PrinterLink open_printer_link(const PrinterCalls& calls, const std::string& target) {
    PrinterLink link;
    if (is_command(target)) {
        std::string command = target.substr(1);
        if (command.empty() || calls.start_command(command, link.fd, link.child_pid) != 0) {
            raise_error(err_device_unavailable);
        }
        return link;
    }
    if (target.empty()) raise_error(err_device_unavailable);
    int fd = calls.open_device(target);
    if (fd < 0) raise_error(err_device_unavailable);
    if (calls.is_character_device(fd) != 1) {
        calls.close_fd(fd);
        raise_error(err_device_unavailable);
    }
    calls.prepare_device(fd);
    link.fd = fd;
    return link;
}

int printer_error_for(int errno_value, int status) {
    if (errno_value == EIO) {
        // The port's status lines tell an off-line printer from one that
        // reports a fault; a device without them has reported a fault.
        if (status >= 0 && (status & LP_PSELECD) == 0) return err_device_timeout;
        return err_device_fault;
    }
    for (const PrinterErrnoRow& row : printer_errno_rows) {
        if (row.code == errno_value) return row.error;
    }
    return err_device_io_error;  // any other report of the device
}

void hand_printer_byte(const PrinterCalls& calls, PrinterLink& link, std::uint8_t byte,
                       int timeout_ms) {
    const std::int64_t deadline = calls.now_ms() + timeout_ms;
    for (;;) {
        int result = calls.write_byte(link.fd, byte);
        if (result == 1) break;
        int error = -result;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // Not taken yet: wait for the device.
            wait_for_device(calls, link.fd, deadline);
            continue;
        }
        int status = error == EIO ? calls.line_status(link.fd) : 0;
        raise_error(printer_error_for(error, status));
    }
    if (link.child_pid > 0) confirm_read(calls, link, deadline);
}

int end_printer_link(const PrinterCalls& calls, PrinterLink& link, int timeout_ms) {
    const int pid = release_link(calls, link);
    if (pid <= 0) return 0;
    switch (calls.wait_command(pid, timeout_ms)) {
        case CommandEnd::ended_well:
            return 0;
        case CommandEnd::failed:
            return err_device_unavailable;
        case CommandEnd::running:
            // It has not finished its job in the time a printer has for a
            // byte: it is ended as at an ending, and its time is up.
            if (tell_to_end(calls, {pid})) throw EndRequest{};
            return err_device_timeout;
        case CommandEnd::ending:
            let_commands_finish(calls, {pid});
            throw EndRequest{};
    }
    return err_device_unavailable;
}

void abandon_printer_links(const PrinterCalls& calls, const std::vector<PrinterLink*>& links) {
    // Every input is closed first, so that the commands finish together
    // within the one grace.
    std::vector<int> pids;
    for (PrinterLink* link : links) {
        const int pid = release_link(calls, *link);
        if (pid > 0) pids.push_back(pid);
    }
    if (!pids.empty()) let_commands_finish(calls, pids);
}

void end_leftover_processes(const PrinterCalls& calls) {
    if (leftovers_end_within(calls, ending_grace_ms)) return;
    for (int pid : calls.leftover_processes()) calls.signal_command(pid, SIGTERM);
    if (leftovers_end_within(calls, kill_grace_ms)) return;
    for (int round = 0; round < kill_rounds; ++round) {
        const std::vector<int> pids = calls.leftover_processes();
        if (pids.empty()) return;
        for (int pid : pids) calls.signal_command(pid, SIGKILL);
    }
}

}  // namespace kestrune
