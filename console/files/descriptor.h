// A descriptor that its holder closes when it goes: the directories that a
// name is resolved through. It may be handed on; a failure while closing is
// not reported, since nothing was written through it.
#pragma once

#include <utility>

#include "console/files/file_calls.h"

namespace kestrune {

class Descriptor {
  public:
    Descriptor() = default;
    Descriptor(const FileCalls& calls, int fd) : calls_(&calls), fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept
        : calls_(other.calls_), fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            close();
            calls_ = other.calls_;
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

  private:
    void close() {
        if (fd_ >= 0) calls_->close(fd_);
        fd_ = -1;
    }

    const FileCalls* calls_ = nullptr;
    int fd_ = -1;
};

}  // namespace kestrune
