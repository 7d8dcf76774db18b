#include "console/files/detail/devices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>

#include <cerrno>
#include <cstdint>
#include <iterator>
#include <optional>

#include "console/errors/run_error.h"
#include "console/files/detail/file_channel.h"
#include "console/files/device_words.h"
#include "console/files/file_calls.h"
#include "console/files/first_line.h"
#include "console/files/message_files_record.h"
#include "console/printer/printer.h"
#include "console/runtime/key_waits.h"
#include "console/runtime/standard_output.h"
#include "console/screen/screen.h"
#include "console/settings/settings.h"
#include "console/text/capitals.h"
#include "console/text/characters.h"

namespace kestrune {

namespace {

// The options of a printer: nothing, or "BIN" in any case with spaces around.
bool printer_binary(std::string_view options) {
    const std::size_t first = options.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    const std::size_t last = options.find_last_not_of(' ');
    if (capitals(options.substr(first, last - first + 1)) != "BIN") raise_error(err_bad_file_name);
    return true;
}

// Sets an open serial port to pass bytes unchanged. A port that has no
// terminal settings is left as it is.
void make_raw(const FileCalls& calls, int fd) {
    termios mode{};
    const int got = calls.tcgetattr(fd, mode);
    if (got == 0) {
        ::cfmakeraw(&mode);
        const int set = calls.tcsetattr(fd, mode);
        if (set != 0) raise_for(Step::write_data, -set);
    } else if (got != -ENOTTY && got != -EINVAL) {
        raise_for(Step::write_data, -got);
    }
}

// A serial port: its setting names a character device, opened without
// waiting for carrier and set to pass bytes unchanged.
int open_serial_port(const MessageFiles& files, Device device, Step opening) {
    const FileCalls& calls = files.calls;
    const auto port = static_cast<std::size_t>(device_unit(device) - 1);
    const std::string& path =
        files.settings != nullptr ? files.settings->serial_ports[port] : std::string();
    if (path.empty()) raise_error(err_device_unavailable);
    const int fd = calls.open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
        if (fd == -ENOENT || fd == -ENOTDIR) raise_error(err_device_unavailable);
        raise_for(opening, -fd);
    }
    Descriptor channel(calls.close, fd);
    struct stat status {};
    if (calls.fstat(fd, status) != 0 || !S_ISCHR(status.st_mode)) {
        raise_error(err_device_unavailable);
    }
    calls.clear_nonblocking(fd);
    make_raw(calls, fd);
    channel.release();
    return fd;
}

// ---------------------------------------------------------------------------
// Writing

void write_refused(MessageFiles&, const FileTarget&, std::string_view) {
    raise_error(err_bad_file_mode);
}

void write_unavailable(MessageFiles&, const FileTarget&, std::string_view) {
    raise_error(err_device_unavailable);
}

void write_screen(MessageFiles& files, const FileTarget&, std::string_view text) {
    print_line(files.console->screen, text);
}

// Standard output, byte by byte as the console writes it; 255 is left out.
void write_standard_output_device(MessageFiles& files, const FileTarget&, std::string_view text) {
    std::string bytes;
    for (char byte : text) {
        if (static_cast<std::uint8_t>(byte) != 255) bytes += byte;
    }
    write_standard_output(*files.console, bytes + std::string(line_end));
}

void write_printer(MessageFiles& files, const FileTarget& target, std::string_view text) {
    const bool binary = printer_binary(target.options);
    write_printer_file(*files.printers, device_unit(target.device), text, binary);
}

void write_serial(MessageFiles& files, const FileTarget& target, std::string_view text) {
    Descriptor channel(files.calls.close,
                       open_serial_port(files, target.device, Step::open_for_writing));
    write_unbuffered_line(files.calls, channel.fd(), text);
    close_reporting(channel, Step::write_data);
}

// ---------------------------------------------------------------------------
// Reading

std::string read_refused(MessageFiles&, const FileTarget&) {
    raise_error(err_bad_file_mode);
}

std::string read_unavailable(MessageFiles&, const FileTarget&) {
    raise_error(err_device_unavailable);
}

// Keys without a character give nothing; Enter ends the line, and no LF is
// waited for after it. 26 is a character like any other here.
std::string read_keyboard(MessageFiles& files, const FileTarget&) {
    // A glyph typed or pasted is a character of the line whatever its code;
    // only the control keys themselves act as CR, LF or 0.
    NextUnit next = [&files]() -> std::optional<InputUnit> {
        while (true) {
            const Keystroke key = wait_key(*files.console);
            if (key.special == SpecialKey::none) return InputUnit{key.code, key.glyph};
        }
    };
    return read_line(next, LineRules{false, false});
}

// One byte at a time, so that nothing behind the line is taken from the
// port, and no LF waited for after the CR.
std::string read_serial(MessageFiles& files, const FileTarget& target) {
    Descriptor channel(files.calls.close,
                       open_serial_port(files, target.device, Step::open_for_reading));
    ByteReader reader(files.calls, channel.fd(), 1);
    std::string line = read_first_line([&reader] { return reader.next(); }, LineRules{true, false});
    close_reporting(channel, Step::read_data);
    return line;
}

// ---------------------------------------------------------------------------

// What each device does in each direction, one row per device in the order
// of Device.
struct DeviceRoute {
    Device device;
    void (*write)(MessageFiles& files, const FileTarget& target, std::string_view text);
    std::string (*read)(MessageFiles& files, const FileTarget& target);
};

constexpr DeviceRoute device_routes[] = {
    {Device::keyboard, write_refused, read_keyboard},
    {Device::screen, write_screen, read_refused},
    {Device::standard_output, write_standard_output_device, read_refused},
    {Device::serial_1, write_serial, read_serial},
    {Device::serial_2, write_serial, read_serial},
    {Device::printer_1, write_printer, read_refused},
    {Device::printer_2, write_printer, read_refused},
    {Device::printer_3, write_printer, read_refused},
    {Device::pipe, write_unavailable, read_unavailable},
};

constexpr bool routes_in_device_order() {
    if (std::size(device_routes) != device_words.size()) return false;
    for (std::size_t index = 0; index < std::size(device_routes); ++index) {
        if (device_routes[index].device != static_cast<Device>(index)) return false;
    }
    return true;
}
static_assert(routes_in_device_order(), "one route per device, in the order of Device");

const DeviceRoute& route_of(Device device) {
    return device_routes[static_cast<std::size_t>(device)];
}

}  // namespace

void write_device(MessageFiles& files, const FileTarget& target, std::string_view text) {
    route_of(target.device).write(files, target, text);
}

std::string read_device(MessageFiles& files, const FileTarget& target) {
    return route_of(target.device).read(files, target);
}

}  // namespace kestrune
