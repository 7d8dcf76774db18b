// The two message-file operations: a typed name becomes a device or a file
// on the host; a file is saved safely (safe_save.h) and read in blocks.
//
// A name that the host resolves to something other than a regular file or a
// directory (a character device, a pipe) is a device: written and read one
// byte at a time, with no buffer, no temporary file, and no byte 26 sent.
#include "console/files/message_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "console/errors/run_error.h"
#include "console/files/detail/devices.h"
#include "console/files/detail/file_channel.h"
#include "console/files/file_names.h"
#include "console/files/first_line.h"
#include "console/files/host_paths.h"
#include "console/files/safe_save.h"
#include "console/printer/printer.h"

namespace kestrune {

namespace {

// Files are opened in the directory that was reached, by their name there,
// and never through a link: a link put in place of the name meanwhile makes
// the opening fail instead of leading elsewhere.
int open_in_directory(const FileCalls& calls, const HostFile& host, int flags) {
    return calls.openat(host.directory.fd(), host.name, flags | O_NOFOLLOW | O_CLOEXEC, 0);
}

void write_device_file(const FileCalls& calls, const HostFile& host, std::string_view text) {
    const int fd = open_in_directory(calls, host, O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) raise_open_failure(Step::open_for_writing, -fd);
    Descriptor channel(calls.close, fd);
    calls.clear_nonblocking(fd);
    write_unbuffered_line(calls, fd, text);
    close_reporting(channel, Step::write_data);
}

void write_file(const FileCalls& calls, const HostFile& host, std::string_view text) {
    if (host.name.empty()) raise_error(err_path_file_access_error);
    const mode_t mode = host.status.st_mode;
    // A name with no file behind it: none at all, or a link that leads to
    // no file beneath the drive, which the new file then replaces.
    if (host.found != 0 || S_ISLNK(mode)) {
        if (host.found != 0 && host.found != -ENOENT) {
            raise_open_failure(Step::open_for_writing, -host.found);
        }
        replace_file(calls, host, text, nullptr);
        return;
    }
    if (S_ISDIR(mode)) raise_error(err_path_file_access_error);
    if (!S_ISREG(mode)) {
        write_device_file(calls, host, text);
        return;
    }
    // A read-only file is one whose mode lets no one write it, whoever the
    // caller is: root, who could write it anyway, leaves it as it is too.
    if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) raise_error(err_path_file_access_error);
    // The old file must be one that could be opened for writing: a file
    // the caller may not write, or one that another program holds, is not
    // replaced.
    const int fd = open_in_directory(calls, host, O_WRONLY | O_NOCTTY);
    if (fd < 0) raise_open_failure(Step::open_for_writing, -fd);
    calls.close(fd);  // nothing went through it, so how the close went says nothing
    replace_file(calls, host, text, &host.status);
}

std::string read_file(const FileCalls& calls, const HostFile& host) {
    if (host.name.empty()) raise_error(err_path_file_access_error);
    if (host.found != 0) raise_for(Step::open_for_reading, -host.found);
    if (S_ISLNK(host.status.st_mode)) raise_error(err_file_not_found);  // leads to no file
    if (S_ISDIR(host.status.st_mode)) raise_error(err_path_file_access_error);
    // O_NONBLOCK only for the opening, so that a pipe or a line without
    // carrier does not hold it up; reading then waits as usual.
    const int fd = open_in_directory(calls, host, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) raise_open_failure(Step::open_for_reading, -fd);
    Descriptor channel(calls.close, fd);
    struct stat status {};
    const int found = calls.fstat(fd, status);
    if (found != 0) raise_for(Step::read_data, -found);
    if (S_ISDIR(status.st_mode)) raise_error(err_path_file_access_error);
    calls.clear_nonblocking(fd);
    const bool is_file = S_ISREG(status.st_mode);
    ByteReader reader(calls, fd, is_file ? block_size : 1);
    // A device is not asked for the LF after the CR: the read would wait
    // for a byte that may never come.
    std::string line =
        read_first_line([&reader] { return reader.next(); }, LineRules{true, is_file});
    close_reporting(channel, Step::read_data);
    return line;
}

}  // namespace

MessageFiles make_message_files(const Settings& settings, Printers& printers, Console& console,
                                const FileCalls& calls) {
    MessageFiles files;
    files.settings = &settings;
    files.printers = &printers;
    files.console = &console;
    files.calls = calls;
    files.current_drive_directory = starting_drive_directory(settings, calls);
    return files;
}

void write_message_file(MessageFiles& files, std::string_view name, std::string_view text) {
    const FileTarget target = target_of(files, name);
    if (target.kind == FileTarget::Kind::device) {
        write_device(files, target, text);
        return;
    }
    write_file(files.calls, host_file(files, target, Step::open_for_writing), text);
}

std::string read_message_file(MessageFiles& files, std::string_view name) {
    const FileTarget target = target_of(files, name);
    if (target.kind == FileTarget::Kind::device) return read_device(files, target);
    return read_file(files.calls, host_file(files, target, Step::open_for_reading));
}

// Every message-file channel is closed before its operation returns, or
// while a failure leaves it, so only the printers can still be open here.
void close_all_files(MessageFiles& files) {
    if (files.printers != nullptr) close_printers(*files.printers);
}

void close_files_quietly(MessageFiles& files) {
    if (files.printers != nullptr) close_printers_quietly(*files.printers);
}

}  // namespace kestrune
