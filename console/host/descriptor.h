// A descriptor that closes itself when it goes, through the close call of the
// seam it came from (FileQueries for the settings file, FileCalls for message
// files and devices): the one guard of an open descriptor. It may be handed
// on. A failure while it closes on its way out is not reported, since the
// error that ended the step is the one to raise; close() reports it.
#pragma once

#include <functional>
#include <utility>

namespace kestrune {

class Descriptor {
  public:
    // close(2) as the seam gives it: 0, or -errno.
    using CloseCall = std::function<int(int fd)>;

    Descriptor() = default;
    Descriptor(CloseCall close, int fd) : close_(std::move(close)), fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept
        : close_(std::move(other.close_)), fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            close();
            close_ = std::move(other.close_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }

    int fd() const { return fd_; }
    // Hands the descriptor over to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }
    // Closes it now: what the close call gave (0 when there was nothing to
    // close). The descriptor is released whatever the call gives, as
    // close(2) releases it even when it fails.
    int close() {
        if (fd_ < 0) return 0;
        return close_(std::exchange(fd_, -1));
    }

  private:
    CloseCall close_;
    int fd_ = -1;
};

}  // namespace kestrune
