#include "console/printer/printer_device.h"

#include <linux/lp.h>

#include <cerrno>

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

void hand_printer_byte(const PrinterCalls& calls, const PrinterLink& link, std::uint8_t byte,
                       int timeout_ms) {
    const std::int64_t deadline = calls.now_ms() + timeout_ms;
    for (;;) {
        int result = calls.write_byte(link.fd, byte);
        if (result == 1) return;
        int error = -result;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // Not taken yet: wait for the device, but not past the deadline.
            std::int64_t left = deadline - calls.now_ms();
            if (left <= 0) raise_error(err_device_timeout);
            int ready = calls.wait_writable(link.fd, static_cast<int>(left));
            if (ready == 0) raise_error(err_device_timeout);
            if (ready < 0 && ready != -EINTR) raise_error(err_device_io_error);
            continue;
        }
        int status = error == EIO ? calls.line_status(link.fd) : 0;
        raise_error(printer_error_for(error, status));
    }
}

bool end_printer_link(const PrinterCalls& calls, PrinterLink& link, int timeout_ms) {
    if (link.fd >= 0) calls.close_fd(link.fd);
    link.fd = -1;
    bool ended_well = true;
    if (link.child_pid > 0) ended_well = calls.wait_command(link.child_pid, timeout_ms);
    link.child_pid = -1;
    return ended_well;
}

}  // namespace kestrune
