#include "console/files/detail/file_channel.h"

#include <poll.h>

#include <cerrno>
#include <string>

#include "console/errors/end_request.h"
#include "console/errors/run_error.h"
#include "console/files/file_calls.h"
#include "console/text/characters.h"

namespace kestrune {

void close_reporting(Descriptor& channel, Step step) {
    const int result = channel.close();
    if (result < 0 && result != -EINTR) raise_for(step, -result);
}

namespace {

// Waits until the descriptor is ready for the next read or write. A
// termination noted meanwhile ends the program; a wait that fails is the
// device's failure.
void wait_ready(const FileCalls& calls, int fd, short events) {
    switch (calls.wait(fd, events)) {
        case Readiness::ending:
            throw EndRequest{};
        case Readiness::failed:
            raise_error(err_device_io_error);
        default:
            return;
    }
}

}  // namespace

std::optional<std::uint8_t> ByteReader::next() {
    if (position_ == filled_ && !fill()) return std::nullopt;
    return static_cast<std::uint8_t>(buffer_[position_++]);
}

bool ByteReader::fill() {
    if (at_end_) return false;
    const bool device = chunk_ == 1;
    if (device && !reading_begun_) {
        const int made = calls_.set_nonblocking(fd_);
        if (made != 0) raise_for(Step::read_data, -made);
    }
    reading_begun_ = true;
    while (true) {
        // A device that always has bytes never makes the read wait: the
        // handler's own count of terminations is looked at instead, and the
        // termination taken, as a wait takes it.
        if (!device) wait_ready(calls_, fd_, POLLIN);
        if (device && take_termination()) throw EndRequest{};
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
        if (device && got == -EAGAIN) {
            wait_ready(calls_, fd_, POLLIN);
            continue;
        }
        if (got != -EINTR) raise_for(Step::read_data, static_cast<int>(-got));
    }
}

void write_all(const FileCalls& calls, int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        wait_ready(calls, fd, POLLOUT);
        const ssize_t put = calls.write(fd, bytes, count);
        if (put < 0) {
            if (put == -EINTR) continue;
            raise_for(Step::write_data, static_cast<int>(-put));
        }
        // Taking nothing of what was handed over is a full medium.
        if (put == 0) raise_error(err_disk_full);
        bytes += put;
        count -= static_cast<std::size_t>(put);
    }
}

void BlockWriter::put(std::string_view bytes) {
    for (char byte : bytes) {
        buffer_[filled_++] = byte;
        if (filled_ == buffer_.size()) flush();
    }
}

void BlockWriter::flush() {
    write_all(calls_, fd_, buffer_.data(), filled_);
    filled_ = 0;
}

void write_unbuffered_line(const FileCalls& calls, int fd, std::string_view text) {
    const std::string line = std::string(text) + std::string(line_end);
    for (char byte : line) {
        if (static_cast<std::uint8_t>(byte) == code_end_of_file) continue;
        write_all(calls, fd, &byte, 1);
    }
}

}  // namespace kestrune
