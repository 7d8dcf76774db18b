// File channels: an open descriptor of a message-file operation, and the
// bytes that go through it, in blocks of 512 bytes for a file or one byte at
// a time for a device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/files/host_errors.h"
#include "console/host/descriptor.h"

namespace kestrune {

struct FileCalls;

// File input and output go in blocks of this size.
inline constexpr std::size_t block_size = 512;

// Closes a channel's descriptor and raises what the host reports for the
// step; an interrupted close has still closed it.
void close_reporting(Descriptor& channel, Step step);

// Input from a descriptor in chunks of at most block_size bytes; a read that
// fails raises its error for reading data, an interrupted one is repeated.
// A reader of one byte at a time is a device's. Either way a read waits for
// its descriptor together with the noted signals, so that a termination
// ends the program (EndRequest) however long the input has nothing to say:
// a file's reads wait first; a device is read without blocking and waited
// for when it has nothing yet, which leaves the end of a FIFO that has no
// writer an end, as a blocking read would give it.
class ByteReader {
  public:
    ByteReader(const FileCalls& calls, int fd, std::size_t chunk)
        : calls_(calls), fd_(fd), chunk_(chunk) {}

    // The next byte, or nothing at the end of the input.
    std::optional<std::uint8_t> next();

  private:
    bool fill();

    const FileCalls& calls_;
    int fd_;
    std::size_t chunk_;
    std::array<char, block_size> buffer_{};
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    bool at_end_ = false;
    bool reading_begun_ = false;
};

// Hands every byte to the descriptor, repeating after an interruption or a
// partial write; a write that takes nothing is a full disk. Each write waits
// for the descriptor together with the noted signals first.
void write_all(const FileCalls& calls, int fd, const char* bytes, std::size_t count);

// Output gathered in a buffer of block_size bytes, handed over when it is
// full and at the flush.
class BlockWriter {
  public:
    BlockWriter(const FileCalls& calls, int fd) : calls_(calls), fd_(fd) {}

    void put(std::string_view bytes);
    void flush();

  private:
    const FileCalls& calls_;
    int fd_;
    std::array<char, block_size> buffer_{};
    std::size_t filled_ = 0;
};

// The text and the line end to a device, each byte handed over on its own;
// 26 is left out, since to the device it would mean the end of the input.
void write_unbuffered_line(const FileCalls& calls, int fd, std::string_view text);

}  // namespace kestrune
