// Message files. A file name reaches the host file system as the directory
// of its drive followed by its capitalised parts, so no name leaves the
// drive's directory: the name rules drop "." parts, refuse a ".." above the
// root and refuse any other part that begins with ".".
//
// Saving never destroys the message already stored under the name: the new
// line goes to a hidden temporary file in the same directory (its name
// begins with ".", which no resolved name can), which is synced and then
// renamed over the old one. A failure on the way removes the temporary file
// and leaves the old file whole.
//
// A name that the host resolves to something other than a regular file or a
// directory (a character device, a pipe) is a device: written and read one
// byte at a time, with no buffer, no temporary file, and no byte 26 sent.
#include "console/files/message_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <source_location>
#include <string>

#include "console/errors/run_error.h"
#include "console/files/file_names.h"
#include "console/files/file_system.h"
#include "console/line_entry/console.h"
#include "console/printer/printer.h"
#include "console/screen/screen.h"
#include "console/settings/settings.h"
#include "console/text/capitals.h"
#include "console/text/characters.h"

namespace kestrune {

namespace {

// Texts are held in memory up to their longest length, so reading a line
// never runs out of string space; a line that would pass the longest text is
// refused as an illegal function call.
constexpr std::size_t longest_text = 32767;
constexpr std::size_t block_size = 512;  // file input and output go in blocks of this size

// What was being done when the host reported a failure; the same report
// means different things at different steps.
enum class Step {
    open_for_reading,
    open_for_writing,  // opening an existing file, creating the temporary one, renaming it
    write_data,        // write, fsync and close of output
    read_data,
};

int error_for(Step step, int code) {
    const bool writing_data = step == Step::write_data;
    switch (code) {
        case EACCES:
        case EPERM:
        case EISDIR:
            return err_path_file_access_error;
        case ETXTBSY:
        case EBUSY:
        case EAGAIN:  // a lock held by another program (EWOULDBLOCK is the same)
        case EROFS:
            return err_permission_denied;
        case ENOMEDIUM:
            return err_disk_not_ready;
        case EMEDIUMTYPE:
            return err_disk_media_error;
        case ENXIO:
        case ENODEV:
            return err_device_unavailable;
        case EMFILE:
        case ENFILE:
            // No descriptor left: a file too many when saving; a file that
            // cannot be opened for reading is one not found.
            return step == Step::open_for_reading ? err_file_not_found : err_too_many_files;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            // Data that does not fit is a full disk; a directory entry that
            // cannot be made is a file too many.
            if (writing_data) return err_disk_full;
            return step == Step::open_for_writing ? err_too_many_files : err_device_io_error;
        case EIO:
            return writing_data ? err_device_fault : err_device_io_error;
        case EBADF:
            if (writing_data || step == Step::read_data) return err_path_file_access_error;
            break;
        default:
            break;
    }
    switch (step) {
        case Step::open_for_reading:
            return err_file_not_found;
        case Step::open_for_writing:
            return err_too_many_files;
        case Step::write_data:
        case Step::read_data:
            return err_device_io_error;
    }
    return err_device_io_error;
}

[[noreturn]] void raise_for(Step step, int code,
                            std::source_location where = std::source_location::current()) {
    raise_error(error_for(step, code), where);
}

const FileCalls& calls_of(const MessageFiles& files) {
    return files.calls != nullptr ? *files.calls : system_file_calls();
}

// An open descriptor, closed when it goes out of scope (a failure on the
// way out is not reported: the error that ended the step is raised).
struct Channel {
    const FileCalls& calls;
    int fd = -1;
    Channel(const FileCalls& calls, int fd) : calls(calls), fd(fd) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel() {
        if (fd >= 0) calls.close(fd);
    }
    // Closes the descriptor and reports how that went; EINTR still closes.
    void close_reporting(Step step) {
        const int closing = fd;
        fd = -1;
        if (calls.close(closing) != 0 && errno != EINTR) raise_for(step, errno);
    }
};

// A temporary file, removed unless it has been renamed into place.
struct TemporaryFile {
    const FileCalls& calls;
    std::string path;
    TemporaryFile(const FileCalls& calls, std::string path) : calls(calls), path(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path.empty()) calls.unlink(path.c_str());
    }
};

void clear_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

std::string join_path(std::string directory, const std::string& part) {
    if (directory.empty() || directory.back() != '/') directory += '/';
    return directory + part;
}

// ---------------------------------------------------------------------------
// Drives and host paths

struct HostFile {
    std::string directory;  // the directory that holds it
    std::string path;
};

// The directory of a drive: drive C: is the current drive; the others are
// settings. A drive that is not set, or whose directory is missing, is not
// available.
std::string drive_directory(const MessageFiles& files, char drive) {
    std::string directory;
    if (drive == 'C') {
        directory = files.current_drive_directory;
    } else if (drive >= 'A' && drive <= 'Z' && files.settings != nullptr) {
        directory = files.settings->drives[static_cast<std::size_t>(drive - 'A')];
    }
    if (directory.empty()) raise_error(err_device_unavailable);
    struct stat status {};
    if (calls_of(files).stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        raise_error(err_device_unavailable);
    }
    return directory;
}

HostFile host_file(const MessageFiles& files, const FileTarget& target) {
    HostFile host;
    host.directory = drive_directory(files, target.drive);
    host.path = host.directory;
    for (std::size_t i = 0; i < target.parts.size(); ++i) {
        host.path = join_path(host.path, target.parts[i]);
        if (i + 1 < target.parts.size()) host.directory = host.path;
    }
    return host;
}

// Whether the directory that should hold a file is missing from the host.
bool directory_missing(const FileCalls& calls, const std::string& directory) {
    struct stat status {};
    if (calls.stat(directory.c_str(), &status) != 0) return errno == ENOENT || errno == ENOTDIR;
    return !S_ISDIR(status.st_mode);
}

void require_directory(const FileCalls& calls, const std::string& directory) {
    struct stat status {};
    if (calls.stat(directory.c_str(), &status) != 0) {
        if (errno == EACCES) raise_error(err_path_file_access_error);
        raise_error(err_path_not_found);
    }
    if (!S_ISDIR(status.st_mode)) raise_error(err_path_not_found);
}

[[noreturn]] void raise_open_failure(const FileCalls& calls, Step step, int code,
                                     const std::string& directory,
                                     std::source_location where = std::source_location::current()) {
    if (code == ENOENT || code == ENOTDIR) {
        if (code == ENOTDIR || directory_missing(calls, directory)) {
            raise_error(err_path_not_found, where);
        }
    }
    raise_error(error_for(step, code), where);
}

// ---------------------------------------------------------------------------
// The first line

struct LineRules {
    bool end_of_file_mark_ends = true;  // byte 26 ends the input
    bool consume_lf_after_cr = true;    // the LF after the ending CR goes with the line
};

using NextByte = std::function<std::optional<std::uint8_t>()>;

// The first-line rules: a CR ends the line unless it directly follows an LF
// (or a run of them), LFs belong to the text, 0 is dropped, every other byte
// stays as it is. A line that would pass the longest text is refused.
std::string read_line(const NextByte& next, const LineRules& rules) {
    std::string text;
    bool after_lf = false;
    while (std::optional<std::uint8_t> byte = next()) {
        if (*byte == code_end_of_file && rules.end_of_file_mark_ends) break;
        if (*byte == 0) continue;
        if (*byte == code_cr && !after_lf) {
            // The byte after the CR is taken only when it is the LF; any
            // other would be left for a later read, and the channel closes
            // here, so it is simply not used.
            if (rules.consume_lf_after_cr) next();
            break;
        }
        if (text.size() == longest_text) raise_error(err_illegal_function_call);
        text.push_back(static_cast<char>(*byte));
        after_lf = *byte == code_lf;
    }
    return text;
}

// Input from a descriptor, in blocks of 512 bytes from a file or one byte at
// a time from a device, so that nothing behind the line is taken from it.
class ByteReader {
  public:
    ByteReader(const FileCalls& calls, int fd, std::size_t chunk)
        : calls_(calls), fd_(fd), chunk_(chunk) {}

    std::optional<std::uint8_t> next() {
        if (position_ == filled_ && !fill()) return std::nullopt;
        return static_cast<std::uint8_t>(buffer_[position_++]);
    }

  private:
    bool fill() {
        if (at_end_) return false;
        while (true) {
            const ssize_t got = calls_.read(fd_, buffer_.data(), chunk_);
            if (got > 0) {
                position_ = 0;
                filled_ = static_cast<std::size_t>(got);
                return true;
            }
            if (got == 0) {
                at_end_ = true;
                return false;
            }
            if (errno != EINTR) raise_for(Step::read_data, errno);
        }
    }

    const FileCalls& calls_;
    int fd_;
    std::size_t chunk_;
    std::array<char, block_size> buffer_{};
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    bool at_end_ = false;
};

// Steps 4 and 5 of reading a file: a first byte must be there and must not
// be 26, then the line.
std::string read_first_line(ByteReader& reader, const LineRules& rules) {
    std::optional<std::uint8_t> first = reader.next();
    if (!first || *first == code_end_of_file) raise_error(err_input_past_end);
    bool first_given = false;
    NextByte next = [&]() -> std::optional<std::uint8_t> {
        if (!first_given) {
            first_given = true;
            return first;
        }
        return reader.next();
    };
    return read_line(next, rules);
}

// ---------------------------------------------------------------------------
// Output

void write_all(const FileCalls& calls, int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t put = calls.write(fd, bytes, count);
        if (put < 0) {
            if (errno == EINTR) continue;
            raise_for(Step::write_data, errno);
        }
        // Taking nothing of what was handed over is a full medium.
        if (put == 0) raise_error(err_disk_full);
        bytes += put;
        count -= static_cast<std::size_t>(put);
    }
}

// Output gathered in a buffer of 512 bytes, handed over when it is full and
// at the end.
class BlockWriter {
  public:
    BlockWriter(const FileCalls& calls, int fd) : calls_(calls), fd_(fd) {}

    void put(std::string_view bytes) {
        for (char byte : bytes) {
            buffer_[filled_++] = byte;
            if (filled_ == buffer_.size()) flush();
        }
    }
    void flush() {
        write_all(calls_, fd_, buffer_.data(), filled_);
        filled_ = 0;
    }

  private:
    const FileCalls& calls_;
    int fd_;
    std::array<char, block_size> buffer_{};
    std::size_t filled_ = 0;
};

// Each byte handed to the device on its own; 26 is left out, since to the
// device it would mean the end of the input.
void write_to_device(const FileCalls& calls, int fd, std::string_view text) {
    const std::string line = std::string(text) + std::string(line_end);
    for (char byte : line) {
        if (static_cast<std::uint8_t>(byte) == code_end_of_file) continue;
        write_all(calls, fd, &byte, 1);
    }
}

std::string temporary_name() {
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string name = ".KS";
    std::uint64_t value = generator();
    for (int i = 0; i < 12; ++i, value >>= 4) name += digits[value & 0xf];
    return name;
}

// A new temporary file in the directory, created as open would create a
// file (0666 narrowed by the umask).
int create_temporary(const FileCalls& calls, const std::string& directory, std::string& path) {
    constexpr int attempts = 16;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        path = join_path(directory, temporary_name());
        const int fd = calls.create_exclusive(path.c_str(), 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) raise_open_failure(calls, Step::open_for_writing, errno, directory);
    }
    raise_error(err_too_many_files);
}

// Makes a rename in the directory durable. A directory that cannot be
// opened leaves nothing more to do: the new file is in place already. A
// failed sync is reported even so, since the new file may not outlive a
// crash of the host.
void sync_directory(const FileCalls& calls, const std::string& directory) {
    const int fd = calls.open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    Channel channel(calls, fd);
    if (calls.fsync(fd) != 0 && errno != EINVAL) raise_for(Step::write_data, errno);
}

// The text and its line end into a new file that then takes the place of
// the old one, if any, with the old one's permissions and, where the host
// allows, its owner.
void replace_file(const FileCalls& calls, const HostFile& host, std::string_view text,
                  const struct stat* old_status) {
    std::string temporary_path;
    const int fd = create_temporary(calls, host.directory, temporary_path);
    TemporaryFile temporary(calls, temporary_path);
    Channel channel(calls, fd);

    BlockWriter writer(calls, fd);
    writer.put(text);
    writer.put(line_end);
    writer.flush();
    if (old_status != nullptr) {
        if (::fchown(fd, old_status->st_uid, old_status->st_gid) != 0) {
            // Not the owner: the file becomes ours, as it would be had it
            // been removed and written anew.
        }
        if (::fchmod(fd, old_status->st_mode & 07777) != 0) raise_for(Step::write_data, errno);
    }
    if (calls.fsync(fd) != 0) raise_for(Step::write_data, errno);
    channel.close_reporting(Step::write_data);

    if (calls.rename(temporary.path.c_str(), host.path.c_str()) != 0) {
        raise_open_failure(calls, Step::open_for_writing, errno, host.directory);
    }
    temporary.path.clear();
    sync_directory(calls, host.directory);
}

void write_device_file(const FileCalls& calls, const HostFile& host, std::string_view text) {
    const int fd = calls.open(host.path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) raise_open_failure(calls, Step::open_for_writing, errno, host.directory);
    Channel channel(calls, fd);
    clear_nonblocking(fd);
    write_to_device(calls, fd, text);
    channel.close_reporting(Step::write_data);
}

// A symbolic link stands for the file it points to: that file is replaced,
// in its own directory, and the link stays.
HostFile follow_link(const HostFile& host) {
    struct stat link_status {};
    if (::lstat(host.path.c_str(), &link_status) != 0 || !S_ISLNK(link_status.st_mode)) {
        return host;
    }
    char resolved[PATH_MAX];
    if (::realpath(host.path.c_str(), resolved) == nullptr) return host;
    HostFile target;
    target.path = resolved;
    target.directory = target.path.substr(0, target.path.find_last_of('/'));
    if (target.directory.empty()) target.directory.assign(1, '/');
    return target;
}

void write_file(const FileCalls& calls, HostFile host, std::string_view text) {
    require_directory(calls, host.directory);
    host = follow_link(host);
    struct stat status {};
    if (calls.stat(host.path.c_str(), &status) != 0) {
        if (errno != ENOENT)
            raise_open_failure(calls, Step::open_for_writing, errno, host.directory);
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
    const int fd = calls.open(host.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) raise_open_failure(calls, Step::open_for_writing, errno, host.directory);
    calls.close(fd);  // nothing went through it, so how the close went says nothing
    replace_file(calls, host, text, &status);
}

std::string read_file(const FileCalls& calls, const HostFile& host) {
    // O_NONBLOCK only for the opening, so that a pipe or a line without
    // carrier does not hold it up; reading then waits as usual.
    const int fd = calls.open(host.path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) raise_open_failure(calls, Step::open_for_reading, errno, host.directory);
    Channel channel(calls, fd);
    struct stat status {};
    if (calls.fstat(fd, &status) != 0) raise_for(Step::read_data, errno);
    if (S_ISDIR(status.st_mode)) raise_error(err_path_file_access_error);
    clear_nonblocking(fd);
    const bool is_file = S_ISREG(status.st_mode);
    ByteReader reader(calls, fd, is_file ? block_size : 1);
    // A device is not asked for the LF after the CR: the read would wait
    // for a byte that may never come.
    std::string line = read_first_line(reader, LineRules{true, is_file});
    channel.close_reporting(Step::read_data);
    return line;
}

// ---------------------------------------------------------------------------
// Devices

// The options of a printer: nothing, or "BIN" in any case with spaces around.
bool printer_binary(std::string_view options) {
    const std::size_t first = options.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    const std::size_t last = options.find_last_not_of(' ');
    if (capitals(options.substr(first, last - first + 1)) != "BIN") raise_error(err_bad_file_name);
    return true;
}

// A serial port: its setting names a character device, opened without
// waiting for carrier and set to pass bytes unchanged.
int open_serial_port(const MessageFiles& files, int port, Step opening) {
    const FileCalls& calls = calls_of(files);
    const std::string& device = files.settings != nullptr
                                    ? files.settings->serial_ports[static_cast<std::size_t>(port)]
                                    : std::string();
    if (device.empty()) raise_error(err_device_unavailable);
    const int fd = calls.open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) raise_error(err_device_unavailable);
        raise_for(opening, errno);
    }
    Channel channel(calls, fd);
    struct stat status {};
    if (calls.fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
        raise_error(err_device_unavailable);
    }
    clear_nonblocking(fd);
    struct termios mode {};
    if (::tcgetattr(fd, &mode) == 0) {
        ::cfmakeraw(&mode);
        if (::tcsetattr(fd, TCSANOW, &mode) != 0) raise_for(Step::write_data, errno);
    } else if (errno != ENOTTY && errno != EINVAL) {
        raise_for(Step::write_data, errno);
    }
    channel.fd = -1;
    return fd;
}

int printer_number(const std::string& device) {
    return device[3] - '0';
}
int serial_number(const std::string& device) {
    return device[3] - '1';
}

void write_device(MessageFiles& files, const FileTarget& target, std::string_view text) {
    const std::string& device = target.device;
    if (device == "KYBD") raise_error(err_bad_file_mode);
    if (device == "PIPE") raise_error(err_device_unavailable);
    if (device == "SCRN") {
        print_line(files.console->screen, text);
    } else if (device == "CONS") {
        std::string bytes;
        for (char byte : text) {
            if (static_cast<std::uint8_t>(byte) != 255) bytes += byte;
        }
        write_standard_output(*files.console, bytes + std::string(line_end));
    } else if (device.starts_with("LPT")) {
        const bool binary = printer_binary(target.options);
        write_printer_file(*files.printers, printer_number(device), text, binary);
    } else {
        const FileCalls& calls = calls_of(files);
        Channel channel(calls,
                        open_serial_port(files, serial_number(device), Step::open_for_writing));
        write_to_device(calls, channel.fd, text);
        channel.close_reporting(Step::write_data);
    }
}

std::string read_device(MessageFiles& files, const FileTarget& target) {
    const std::string& device = target.device;
    if (device == "PIPE") raise_error(err_device_unavailable);
    if (device == "KYBD") {
        // Keys without a character give nothing; Enter ends the line, and
        // no LF is waited for after it.
        NextByte next = [&files]() -> std::optional<std::uint8_t> {
            while (true) {
                const Keystroke key = wait_key(*files.console);
                if (key.special == SpecialKey::none) return key.code;
            }
        };
        return read_line(next, LineRules{false, false});
    }
    if (device == "COM1" || device == "COM2") {
        const FileCalls& calls = calls_of(files);
        Channel channel(calls,
                        open_serial_port(files, serial_number(device), Step::open_for_reading));
        ByteReader reader(calls, channel.fd, 1);
        std::string line = read_first_line(reader, LineRules{true, false});
        channel.close_reporting(Step::read_data);
        return line;
    }
    raise_error(err_bad_file_mode);
}

// The target of a name. A relative name needs its drive's current
// directory, the drive's directory itself, before any name rule is applied.
FileTarget target_of(const MessageFiles& files, std::string_view name) {
    if (std::optional<char> drive = relative_name_drive(name)) drive_directory(files, *drive);
    return resolve_file_name(name);
}

}  // namespace

MessageFiles make_message_files(const Settings& settings, Printers& printers, Console& console) {
    MessageFiles files;
    files.settings = &settings;
    files.printers = &printers;
    files.console = &console;
    files.current_drive_directory = settings.drives[2];
    if (files.current_drive_directory.empty()) {
        char directory[PATH_MAX];
        if (::getcwd(directory, sizeof directory) != nullptr) {
            files.current_drive_directory = directory;
        }
    }
    return files;
}

void write_message_file(MessageFiles& files, std::string_view name, std::string_view text) {
    const FileTarget target = target_of(files, name);
    if (target.kind == FileTarget::Kind::device) {
        write_device(files, target, text);
        return;
    }
    write_file(calls_of(files), host_file(files, target), text);
}

std::string read_message_file(MessageFiles& files, std::string_view name) {
    const FileTarget target = target_of(files, name);
    if (target.kind == FileTarget::Kind::device) return read_device(files, target);
    return read_file(calls_of(files), host_file(files, target));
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
