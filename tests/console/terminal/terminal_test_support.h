// A pseudo-terminal pair and the timed waits the terminal tests share.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/pty_pair.h"

namespace kestrune::testing_terminal {

// A pty in its default (cooked) settings; the slave stands for the user's
// terminal, the master for the emulator that reads what the program sends.
struct PtyPair : kestrune::testing::PtyPair {
    PtyPair() : kestrune::testing::PtyPair(kestrune::testing::open_pty()) {}
};

// Everything that arrives on fd until nothing more comes for `quiet_ms`
// (or an end of file), waiting at most `limit_ms` in all.
inline std::string read_available(int fd, int quiet_ms = 100, int limit_ms = 5000) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quiet_ms) <= 0) break;
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// The child's wait status, or nothing if it has not ended within the limit
// (it is then killed).
inline std::optional<int> wait_for_child(pid_t child, int limit_ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(child, &status, WNOHANG) == child) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return std::nullopt;
}

// The settings that raw mode changes, compared as a whole.
inline bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

}  // namespace kestrune::testing_terminal
