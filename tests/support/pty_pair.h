// A pseudo-terminal for the tests and the benchmark: the master end that the
// test holds (as a terminal emulator or a printer's far side would) and the
// slave end that the program, or the device code under test, uses. The one
// place where either opens a pseudo-terminal.
#pragma once

#include <termios.h>

#include <optional>
#include <string>

namespace kestrune::testing {

struct PtyOptions {
    std::optional<termios> modes =
        std::nullopt;  // the slave's settings; none: a fresh pty's (cooked)
    int rows = 0;      // the window's size; 0: the kernel's default
    int columns = 0;
    bool raw = false;            // the slave made raw (cfmakeraw): bytes pass unchanged
    bool close_on_exec = false;  // both ends close-on-exec
};

// Both ends, closed when it goes.
struct PtyPair {
    int master = -1;
    int slave = -1;
    std::string slave_path;  // /dev/pts/N

    PtyPair() = default;
    PtyPair(PtyPair&& other) noexcept;
    PtyPair& operator=(PtyPair&& other) noexcept;
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    ~PtyPair();
    // Closes the slave end now (a parent whose child has it).
    void close_slave();
};

// Opens a pseudo-terminal; throws std::runtime_error when none can be had.
PtyPair open_pty(const PtyOptions& options = {});

}  // namespace kestrune::testing
