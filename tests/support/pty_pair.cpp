/*
 * Opens a pseudo-terminal and ties its two descriptors to one owner, with -1 marking an end that
 * is not held. open_pty fills a PtyPair and returns it; a move hands the descriptors over and
 * leaves -1 behind, so the emptied source closes nothing.
 */
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace kestrune::testing {

PtyPair::PtyPair(PtyPair&& other) noexcept
    : master(std::exchange(other.master, -1)),
      slave(std::exchange(other.slave, -1)),
      slave_path(std::move(other.slave_path)) {}

PtyPair& PtyPair::operator=(PtyPair&& other) noexcept {
    // Without this test, self-assignment would close the master and then keep its stale number.
    if (this != &other) {
        if (master >= 0) ::close(master);
        close_slave();
        master = std::exchange(other.master, -1);
        slave = std::exchange(other.slave, -1);
        slave_path = std::move(other.slave_path);
    }
    return *this;
}

PtyPair::~PtyPair() {
    if (master >= 0) ::close(master);
    close_slave();
}

void PtyPair::close_slave() {
    if (slave >= 0) ::close(slave);
    // Makes a second call, or the destructor later, do nothing; the old number may by then belong
    // to another open file.
    slave = -1;
}

PtyPair open_pty(const PtyOptions& options) {
    PtyPair pty;
    termios modes{};
    if (options.modes) modes = *options.modes;
    winsize size{};
    // The size is passed on only when rows is positive; columns alone has no effect.
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    char name[256] = {};
    if (::openpty(&pty.master, &pty.slave, name, options.modes ? &modes : nullptr,
                  options.rows > 0 ? &size : nullptr) != 0) {
        throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
    }
    pty.slave_path = name;
    if (options.raw) {
        termios raw{};
        ::tcgetattr(pty.slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(pty.slave, TCSANOW, &raw);
    }
    if (options.close_on_exec) {
        ::fcntl(pty.master, F_SETFD, FD_CLOEXEC);
        ::fcntl(pty.slave, F_SETFD, FD_CLOEXEC);
    }
    return pty;
}

}  // namespace kestrune::testing
