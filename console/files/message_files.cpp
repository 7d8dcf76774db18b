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
#include "console/files/devices.h"
#include "console/files/file_channel.h"
#include "console/files/file_names.h"
#include "console/files/first_line.h"
#include "console/files/host_paths.h"
#include "console/files/safe_save.h"
#include "console/printer/printer.h"

namespace kestrune {

namespace {

void write_device_file(const FileCalls& calls, const HostFile& host, std::string_view text) {
    const int fd = calls.open(host.path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) raise_open_failure(calls, Step::open_for_writing, -fd, host.directory);
    FileChannel channel(calls, fd);
    calls.clear_nonblocking(fd);
    write_unbuffered_line(calls, fd, text);
    channel.close_reporting(Step::write_data);
}

void write_file(const FileCalls& calls, HostFile host, std::string_view text) {
    require_directory(calls, host.directory);
    host = follow_link(calls, host);
    struct stat status {};
    const int found = calls.stat(host.path, status);
    if (found != 0) {
        if (found != -ENOENT) {
            raise_open_failure(calls, Step::open_for_writing, -found, host.directory);
        }
        replace_file(calls, host, text, nullptr);
        return;
    }
    if (S_ISDIR(status.st_mode)) raise_error(err_path_file_access_error);
    if (!S_ISREG(status.st_mode)) {
        write_device_file(calls, host, text);
        return;
    }
    // The old file must be one that could be opened for writing: a
    // read-only file, or one that another program holds, is not replaced.
    const int fd = calls.open(host.path, O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) raise_open_failure(calls, Step::open_for_writing, -fd, host.directory);
    calls.close(fd);  // nothing went through it, so how the close went says nothing
    replace_file(calls, host, text, &status);
}

std::string read_file(const FileCalls& calls, const HostFile& host) {
    // O_NONBLOCK only for the opening, so that a pipe or a line without
    // carrier does not hold it up; reading then waits as usual.
    const int fd = calls.open(host.path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) raise_open_failure(calls, Step::open_for_reading, -fd, host.directory);
    FileChannel channel(calls, fd);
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
    channel.close_reporting(Step::read_data);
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
    write_file(files.calls, host_file(files, target), text);
}

std::string read_message_file(MessageFiles& files, std::string_view name) {
    const FileTarget target = target_of(files, name);
    if (target.kind == FileTarget::Kind::device) return read_device(files, target);
    return read_file(files.calls, host_file(files, target));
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
